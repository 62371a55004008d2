// The byte layout of a dBASE IV production index file (.MDX), with the offsets the engine
// relies on. doc/mdx-format.md tells the same in prose.
#pragma once

#include <cstddef>
#include <cstdint>

namespace store::mdx {

// The file is made of 512-byte pages; a block is a run of pages. Every pointer in the file is
// a page number. We write two pages to a block, as dBASE does by default.
constexpr size_t kPageSize = 512;
constexpr uint32_t kPagesPerBlock = 2;
constexpr size_t kBlockSize = kPageSize * kPagesPerBlock;
constexpr size_t kHeaderSize = 2048;          // file header and tag table: pages 0 to 3
constexpr uint32_t kFirstBlockPage = 4;       // the first tag header

// --- file header (page 0)
constexpr size_t kOffVersion = 0;             // 2 for dBASE IV
constexpr size_t kOffCreated = 1;             // year - 1900, month, day
constexpr size_t kOffTableName = 4;           // 16 bytes: the table's name, upper case, no extension
constexpr size_t kTableNameSize = 16;
constexpr size_t kOffPagesPerBlock = 20;      // uint16
constexpr size_t kOffBlockBytes = 22;         // uint16: block size in bytes
constexpr size_t kOffProduction = 24;         // 1: the production index of its table
constexpr size_t kOffTagSlots = 25;           // 48
constexpr size_t kOffTagEntryLength = 26;     // 32
constexpr size_t kOffTagsInUse = 28;          // uint16
constexpr size_t kOffLanguageDriver = 31;     // the table's language driver byte
constexpr size_t kOffTotalPages = 32;         // uint32: pages in the file
constexpr size_t kOffFirstFreePage = 36;      // uint32: first block of the free list, 0 for none
constexpr size_t kOffFreeBlocks = 40;         // uint32: blocks available (we write 0)
constexpr size_t kOffUpdated = 44;            // last update: year - 1900, month, day
constexpr size_t kOffTagFlag = 529;           // 1

constexpr uint8_t kVersion = 2;
constexpr uint8_t kTagSlots = 48;
constexpr size_t kMaxTags = 47;               // the tag table ends with the header's 2048 bytes

// --- tag table: kTagEntryLength bytes per tag from kOffTagTable
constexpr size_t kOffTagTable = 544;
constexpr size_t kTagEntryLength = 32;
constexpr size_t kOffEntryHeaderPage = 0;     // uint32: the tag header's page
constexpr size_t kOffEntryName = 4;           // 10 characters and a NUL
constexpr size_t kTagNameSize = 11;
constexpr size_t kOffEntryKeyFormat = 15;     // 0x10
constexpr size_t kOffEntryLeft = 16;          // tag number (from 1) of the left child in the tree of names
constexpr size_t kOffEntryRight = 17;         // right child: names not less than this one
constexpr size_t kOffEntryParent = 18;
constexpr size_t kOffEntryReserved = 19;      // 0x02
constexpr size_t kOffEntryKeyType = 20;       // 'C', 'N' or 'D'
constexpr uint8_t kEntryKeyFormat = 0x10;
constexpr uint8_t kEntryReserved = 0x02;

// --- tag header (one block at the tag's header page)
constexpr size_t kOffRoot = 0;                // uint32: root page
constexpr size_t kOffTagPages = 4;            // uint32: pages of the tag's nodes
constexpr size_t kOffTagFlags = 8;            // 0x10, + 0x08 descending, + 0x40 unique
constexpr size_t kOffTagKeyType = 9;
constexpr size_t kOffTagMark = 11;            // 0x1B
constexpr size_t kOffKeyLength = 12;          // uint16
constexpr size_t kOffKeysPerBlock = 14;       // uint16: (block size - 12) / item length
constexpr size_t kOffSecondKeyType = 16;      // uint16: 1 for date keys, else 0
constexpr size_t kOffItemLength = 18;         // uint16: key length + 4, rounded up to a multiple of 4
constexpr size_t kOffSerial = 20;             // counts the changes of the tag
constexpr size_t kOffUnique = 23;
constexpr size_t kOffExpression = 24;         // the key expression, NUL-terminated
constexpr size_t kExpressionSize = 220;
constexpr size_t kOffForFlag = 245;           // 1 with a FOR filter
constexpr size_t kOffHasKeys = 246;           // 1 once the tag holds a key
constexpr size_t kOffFirstLeaf = 248;         // uint32
constexpr size_t kOffLastLeaf = 252;          // uint32
constexpr size_t kOffTagCreated = 257;        // year - 1900, month, day
constexpr size_t kOffSingleField = 480;       // 1 when the expression is one field
constexpr size_t kOffFilter = 762;            // the FOR expression

constexpr uint8_t kTagFlagsBase = 0x10;
constexpr uint8_t kTagFlagDescending = 0x08;
constexpr uint8_t kTagFlagUnique = 0x40;
constexpr uint8_t kTagMark = 0x1B;

// --- node block: in a leaf each entry is a record number (from 1) and its key; inside the
// tree each entry is a child page and the greatest key under it, and one more child page
// follows the last entry. A leaf has 0 in that place.
constexpr size_t kOffKeyCount = 0;            // uint32
constexpr size_t kOffPrevious = 4;            // uint32: previous node on the same level, 0 for the first;
                                              // in a free block, the next free block
constexpr size_t kOffEntries = 8;
constexpr size_t kNodeOverhead = 12;          // count, previous, and the pointer after the last entry

// Key lengths of the non-text key types.
constexpr size_t kNumberKeyLength = 12;       // packed decimal
constexpr size_t kDateKeyLength = 8;          // IEEE double, the Julian day number

}  // namespace store::mdx
