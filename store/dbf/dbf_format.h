// The byte layout of a dBASE III/IV table file, with the offsets the engine relies on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace store::dbf {

constexpr size_t kHeaderSize = 32;            // the fixed part of the file header
constexpr size_t kOffVersion = 0;             // 0x03 no memo; 0x83, 0x8B with memo; 0x04 dBASE IV
constexpr size_t kOffUpdateYear = 1;          // last update: year - 1900 (some write year % 100)
constexpr size_t kOffUpdateMonth = 2;
constexpr size_t kOffUpdateDay = 3;
constexpr size_t kOffRecordCount = 4;         // uint32 little-endian
constexpr size_t kOffHeaderLength = 8;        // uint16: 32 + 32 * fields + 1 (some add more)
constexpr size_t kOffRecordLength = 10;       // uint16: 1 + sum of field widths
constexpr size_t kOffTransaction = 14;        // incomplete-transaction flag
constexpr size_t kOffEncryption = 15;         // encryption flag
constexpr size_t kOffMdxFlag = 28;            // 1 when a production index file belongs to the table
constexpr size_t kOffLanguageDriver = 29;     // 0xC9 Windows-1251

constexpr size_t kDescriptorSize = 32;        // one field descriptor
constexpr size_t kOffFieldName = 0;           // 11 bytes, NUL-padded
constexpr size_t kFieldNameSize = 11;
constexpr size_t kOffFieldType = 11;          // C, N, F, D, L, M
constexpr size_t kOffFieldDisplacement = 12;  // uint32: some writers put the field's place in the record here
constexpr size_t kOffFieldLength = 16;
constexpr size_t kOffFieldDecimals = 17;
constexpr size_t kOffFieldMdxFlag = 31;       // 1 when the field has a tag in the production index

constexpr uint8_t kDescriptorEnd = 0x0D;      // ends the descriptors
constexpr uint8_t kEndOfFile = 0x1A;          // after the last record (often missing)
constexpr uint8_t kLive = ' ';                // first byte of a live record
constexpr uint8_t kDeleted = '*';             // first byte of a deleted record

constexpr uint8_t kVersionDbase3 = 0x03;
constexpr uint8_t kDriverWindows1251 = 0xC9;

}  // namespace store::dbf
