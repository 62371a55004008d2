// Drives xbase64, an outside dBASE engine, over a table and its production index, for the
// C++ tests to compare (see index_peers.h):
//
//   xbase_peer walk TABLE       every tag walked in its order, then xbase64's own check
//   xbase_peer edit TABLE [FIELD]  every indexed field (or only FIELD) of every record
//                               changed and put back, then all changed once more in one post
//                               a record, each change posted through the index
//   xbase_peer reindex TABLE    every tag rebuilt by xbase64 itself
//   xbase_peer write TABLE COUNT GAP_US EDITS  as a second user (xbase64's dBASE locks
//                               taken): COUNT records appended with KEY X1, X2, ..., and
//                               after each of the first EDITS appends record N given NAME
//                               "xbase N", GAP_US microseconds apart
//
// Output, a fact a line:
//   tag NAME TYPE FIELD         each tag of the production index
//   walk RECORD                 its records in the order of the tag
//   check NAME RC               xbase64's integrity check of the tag (0: sound)
//   edit FIELD PASS CHANGED REFUSED [RC...]   posts of one field (PASS: there, back, again)
//   reindex RC
// xbase64 finds the index under the table's own stem (cass.DBF: cass.MDX), so the tests give
// it a link of that name.
#include <xbase.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace xb;

namespace {

struct TagInfo {
  std::string name, field;
  char type = 'C';
  xbIx* ix = nullptr;
  void* tag = nullptr;
};

std::vector<TagInfo> tagsOf(xbDbf* dbf) {
  std::vector<TagInfo> tags;
  for (xbLinkListNode<xbTag*>* n = dbf->GetTagList(); n; n = n->GetNextNode()) {
    xbTag* t = n->GetKey();
    if (t->GetType() != "MDX") continue;
    TagInfo info;
    info.name = t->GetTagName().Str();
    info.field = t->GetExpression().Str();
    info.ix = t->GetIx();
    info.tag = t->GetVpTag();
    char type = 'C';
    xbString field(info.field.c_str());
    field.Trim();
    info.field = field.Str();
    dbf->GetFieldType(field, type);
    info.type = type == 'F' ? 'N' : type;
    tags.push_back(info);
  }
  return tags;
}

void walk(xbDbf* dbf) {
  for (const TagInfo& t : tagsOf(dbf)) {
    std::printf("tag %s %c %s\n", t.name.c_str(), t.type, t.field.c_str());
    for (xbInt16 rc = dbf->GetFirstKey(t.ix, t.tag); rc == XB_NO_ERROR; rc = dbf->GetNextKey(t.ix, t.tag))
      std::printf("walk %u\n", dbf->GetCurRecNo());
  }
  for (const TagInfo& t : tagsOf(dbf)) {
    dbf->SetCurTag("MDX", t.ix, t.tag);
    std::printf("check %s %d\n", t.name.c_str(), dbf->CheckTagIntegrity(0, 0));
  }
}

std::string trimmed(const xbString& s) {
  std::string out = s.Str();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  size_t b = out.find_first_not_of(' ');
  return b == std::string::npos ? "" : out.substr(b);
}

// The value a field takes in the forward pass: text moves to another place in its tag, a
// number grows by one, a blank date gets one (a cassette is issued) and a date moves a day.
xbInt16 putChanged(xbDbf* dbf, const TagInfo& t, const std::string& old) {
  if (t.type == 'N') {
    xbDouble d = 0;
    dbf->GetDoubleField(t.field.c_str(), d);
    return dbf->PutDoubleField(t.field.c_str(), d + 1);
  }
  if (t.type == 'D') {
    if (old.empty()) return dbf->PutField(t.field.c_str(), "20261215");
    xbDate d(old.c_str());
    d++;
    return dbf->PutField(t.field.c_str(), d.Str());
  }
  std::string now = "~" + old;
  return dbf->PutField(t.field.c_str(), now.c_str());
}

// xbase64 takes no blank date through PutField: the field is given a date first (so the
// record counts as changed and its old keys are kept), then blanked in the record buffer.
xbInt16 putBlank(xbDbf* dbf, const TagInfo& t) {
  xbInt16 no = dbf->GetFieldNo(t.field.c_str()), len = 0;
  size_t offset = 1;
  for (xbInt16 i = 0; i < no; ++i) {
    dbf->GetFieldLen(i, len);
    offset += size_t(len);
  }
  dbf->GetFieldLen(no, len);
  xbInt16 rc = dbf->PutField(no, t.type == 'D' ? "20000101" : "0");
  if (rc == XB_NO_ERROR) std::memset(dbf->GetRecordBuf() + offset, ' ', size_t(len));
  return rc;
}

void edit(xbDbf* dbf, const std::string& only) {
  xbUInt32 records = 0;
  dbf->GetRecordCnt(records);
  std::vector<TagInfo> tags = tagsOf(dbf);
  auto report = [](const TagInfo& t, const char* pass, unsigned changed, const std::vector<int>& refused) {
    std::printf("edit %s %s %u %zu", t.field.c_str(), pass, changed, refused.size());
    for (size_t i = 0; i < refused.size() && i < 5; ++i) std::printf(" %d", refused[i]);
    std::printf("\n");
  };
  for (const TagInfo& t : tags) {
    if (!only.empty() && t.field != only) continue;
    std::map<xbUInt32, std::string> before;
    for (const char* pass : {"there", "back"}) {
      unsigned changed = 0;
      std::vector<int> refused;
      // From the last record to the first: a record is then the last of the records that
      // share its key, so xbase64 must find its entry among theirs.
      for (xbUInt32 r = records; r >= 1; --r) {
        if (dbf->GetRecord(r) != XB_NO_ERROR) {
          refused.push_back(-1);
          continue;
        }
        xbString value;
        dbf->GetField(t.field.c_str(), value);
        xbInt16 rc;
        if (std::strcmp(pass, "there") == 0) {
          before[r] = value.Str();
          rc = putChanged(dbf, t, trimmed(value));
        } else {
          std::string old = trimmed(before[r].c_str());
          rc = old.empty() ? putBlank(dbf, t) : dbf->PutField(t.field.c_str(), old.c_str());
        }
        if (rc == XB_NO_ERROR) rc = dbf->PutRecord();
        if (rc == XB_NO_ERROR) ++changed;
        else {
          refused.push_back(rc);
          dbf->Abort();
        }
      }
      report(t, pass, changed, refused);
    }
  }
  if (!only.empty()) return;
  // Once more, every field of a record in one post.
  std::vector<int> refused;
  unsigned changed = 0;
  for (xbUInt32 r = records; r >= 1; --r) {
    if (dbf->GetRecord(r) != XB_NO_ERROR) continue;
    xbInt16 rc = XB_NO_ERROR;
    for (const TagInfo& t : tags) {
      xbString value;
      dbf->GetField(t.field.c_str(), value);
      if (rc == XB_NO_ERROR) rc = putChanged(dbf, t, trimmed(value));
    }
    if (rc == XB_NO_ERROR) rc = dbf->PutRecord();
    if (rc == XB_NO_ERROR) ++changed;
    else {
      refused.push_back(rc);
      dbf->Abort();
    }
  }
  std::printf("edit * again %u %zu", changed, refused.size());
  for (size_t i = 0; i < refused.size() && i < 5; ++i) std::printf(" %d", refused[i]);
  std::printf("\n");
}

}  // namespace

// Retries what another program's lock refused, a millisecond apart for up to two seconds.
template <typename Step>
xbInt16 whenFree(xbDbf* dbf, Step step) {
  xbInt16 rc = step();
  for (int i = 0; rc == XB_LOCK_FAILED && i < 2000; ++i) {
    dbf->Abort();
    usleep(1000);
    rc = step();
  }
  return rc;
}

void write(xbDbf* dbf, unsigned count, unsigned gapUs, unsigned before) {
  unsigned appended = 0, edited = 0;
  for (unsigned i = 1; i <= count; ++i) {
    xbInt16 rc = whenFree(dbf, [&] {
      dbf->BlankRecord();
      dbf->PutField("KEY", ("X" + std::to_string(i)).c_str());
      dbf->PutField("NAME", "xbase");
      return dbf->AppendRecord();
    });
    if (rc == XB_NO_ERROR) ++appended;
    else std::printf("append %u failed %d\n", i, rc);
    usleep(gapUs);
    if (i > before) continue;
    rc = whenFree(dbf, [&] {
      xbInt16 got = dbf->GetRecord(i);
      if (got != XB_NO_ERROR) return got;
      dbf->PutField("NAME", ("xbase " + std::to_string(i)).c_str());
      return dbf->PutRecord();
    });
    if (rc == XB_NO_ERROR) ++edited;
    else std::printf("edit %u failed %d\n", i, rc);
    usleep(gapUs);
  }
  std::printf("wrote %u %u\n", appended, edited);
}

int main(int argc, char* argv[]) {
  if (argc < 3 || argc > 6) {
    std::fprintf(stderr, "usage: xbase_peer walk|edit|reindex TABLE [FIELD] | write TABLE COUNT GAP_US EDITS\n");
    return 2;
  }
  xbXBase x;
  x.DisableMsgLogging();
  if (std::string(argv[1]) == "write") x.SetMultiUser(xbTrue);
  xbDbf* dbf = nullptr;
  xbInt16 rc = x.Open(argv[2], "", &dbf);
  if (rc != XB_NO_ERROR || !dbf) {
    std::fprintf(stderr, "xbase64 could not open %s: %d\n", argv[2], rc);
    return 1;
  }
  std::string command = argv[1];
  if (command == "write" && argc == 6) {
    dbf->SetMultiUser(xbOn);
    write(dbf, unsigned(std::stoul(argv[3])), unsigned(std::stoul(argv[4])), unsigned(std::stoul(argv[5])));
    dbf->Close();
    return 0;
  }
  if (command == "walk") {
    walk(dbf);
  } else if (command == "edit") {
    edit(dbf, argc > 3 ? argv[3] : "");
  } else if (command == "reindex") {
    std::printf("reindex %d\n", dbf->Reindex(1));
  } else {
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
  }
  dbf->Close();
  return 0;
}
