// The new-day overdue recount over the cassette and client tables, in batches of debits.
#include "rental/overdue_recount.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include "rental/desk_rules.h"
#include "store/shop_tables.h"

namespace rental {
namespace {

using journal::RecountMark;

// The cassettes are walked in file order, so that a record number says how far the walk has
// come; the order a window left is given back when the walk ends.
class FileOrder {
 public:
  explicit FileOrder(store::Table& t) : t_(t), order_(t.order()) { t_.setOrder(""); }
  ~FileOrder() {
    try {
      if (t_.isOpen()) t_.setOrder(order_);
    } catch (const std::exception&) {
      // The order is only a view; the walk's own outcome is what the caller hears.
    }
  }
  FileOrder(const FileOrder&) = delete;
  FileOrder& operator=(const FileOrder&) = delete;

 private:
  store::Table& t_;
  std::string order_;
};

// The client record a noted debit is for: the noted record when it still holds that card,
// else the record with the card (another program's pack moves records); nullopt when no
// client holds the card any more, so there is nobody to charge.
std::optional<uint32_t> clientOf(store::Table& clients, const RecountMark::Debit& d) {
  if (clients.gotoBookmark(store::Bookmark{d.client}) && (!d.before || clients.text("NOMER") == d.card))
    return d.client;
  if (!d.before || d.card.empty() ||
      !clients.locate("NOMER", d.card, {.caseInsensitive = false, .partialKey = false}))
    return std::nullopt;
  return *clients.currentRecord();
}

// Writes each debit's balance as the batch holds it, the client table's syncs held: the
// caller puts them on the disk at once. A balance is written only over the one it replaces:
// a balance that is already one the batch writes later for that client was written before a
// crash and stays; any other was changed by another program and stays as well, its client
// told in `changed`. A failed post leaves no half-made edit in the shared view for a later
// window to post unasked. `written` counts the debits done.
void writeBatch(store::Table& clients, const std::vector<RecountMark::Debit>& batch, size_t& written,
                std::vector<std::string>& changed) {
  written = 0;
  clients.holdSyncs(true);
  std::set<std::string> refused;  // cards whose balance another program changed
  for (size_t i = 0; i < batch.size(); ++i, ++written) {
    const RecountMark::Debit& d = batch[i];
    if (d.before && refused.count(d.card)) continue;
    const std::optional<uint32_t> record = clientOf(clients, d);
    if (!record) continue;
    clients.edit();
    try {
      if (d.before) {
        const store::Amount now = clients.amount("BALANS");
        bool done = false;  // this debit, or a later one of the batch for the client, is in
        for (size_t j = i; j < batch.size() && !done; ++j)
          done = batch[j].before && batch[j].card == d.card && batch[j].balance == now;
        if (done || now != *d.before) {
          clients.cancel();
          if (!done) {
            refused.insert(d.card);
            changed.push_back("у клиента с картой «" + d.card + "» баланс " + now.text() + " вместо " +
                              d.before->text() + " (пересчёт записал бы " + d.balance.text() + ")");
          }
          continue;
        }
      }
      clients.setAmount("BALANS", d.balance);
      clients.post();
    } catch (...) {
      clients.cancel();
      throw;
    }
  }
}

// The cassette each noted debit was walked from is still at its record: otherwise another
// program moved the records (a pack) and the note's place in the walk means nothing now.
std::optional<std::string> movedCassette(store::Table& cassettes, const std::vector<RecountMark::Debit>& batch) {
  for (const RecountMark::Debit& d : batch) {
    if (!d.before) continue;
    if (!cassettes.gotoBookmark(store::Bookmark{d.cassette}))
      return "кассеты «" + d.cassetteCode + "» больше нет на её месте в таблице";
    if (const std::string code = cassettes.text("BARCODE"); code != d.cassetteCode)
      return "на месте кассеты «" + d.cassetteCode + "» теперь кассета «" + code + "»";
  }
  return std::nullopt;
}

std::string changedText(const std::vector<std::string>& changed) {
  std::string text = "другая программа изменила балансы клиентов, которым пересчёт записывал долг: ";
  for (size_t i = 0; i < changed.size(); ++i) text += (i ? "; " : "") + changed[i];
  return text + ". Эти балансы оставлены как есть, долг за просрочку им не записан: проверьте их. Вызовите "
                "администратора!";
}

std::string stoppedText(const std::string& why, bool inDoubt) {
  return "Пересчёт базы прерван: " + why +
         (inDoubt ? " Программа будет закрыта; пересчёт будет закончен при следующем запуске."
                  : " Он будет продолжен с того же места при следующем входе в программу.");
}

}  // namespace

void showForRecount(store::Table& t) {
  t.open();
  t.setFiltered(false);
  t.cancelRange();
}

CassetteDebt cassetteDebt(const store::Table& cassettes, store::Table& clients, const store::Date& day,
                          int daysSinceRecount) {
  CassetteDebt owed;
  const std::string holder = cassettes.text("MESTO");
  if (holder == store::kOnShelf || holder == store::kDeposit) return owed;
  // Days and SROK compared as amounts: a table from elsewhere may hold a period in fractions
  // of a day.
  const std::optional<store::Amount> late =
      chargedLateDays(cassettes.amount("SROK"), cassettes.date("VYDANO"), day, daysSinceRecount);
  if (!late) return owed;
  owed.debit = overdueDebit(cassettes.integer("PRICE"), *late);
  // A blank place is no card number: it must not find a client whose card is blank.
  if (holder.empty() || !clients.locate("NOMER", holder, {.caseInsensitive = true, .partialKey = false})) {
    owed.kind = CassetteDebt::Kind::UnknownHolder;
    return owed;
  }
  owed.kind = CassetteDebt::Kind::Charged;
  owed.client = *clients.currentRecord();
  return owed;
}

OverdueDebits findOverdueDebits(store::RecordStore& store, const store::Date& day, int daysSinceRecount,
                                const std::function<void(int done, int total)>& progress) {
  OverdueDebits found;
  if (daysSinceRecount <= 0) return found;
  store::Table& cassettes = store.cassettes();
  store::Table& clients = store.clients();
  showForRecount(cassettes);
  showForRecount(clients);
  FileOrder fileOrder(cassettes);
  const int total = cassettes.recordCount();
  int done = 0;
  if (progress) progress(0, total);
  std::unordered_map<uint32_t, store::Amount> sums;
  for (cassettes.first(); !cassettes.eof(); cassettes.next()) {
    const CassetteDebt owed = cassetteDebt(cassettes, clients, day, daysSinceRecount);
    if (owed.kind == CassetteDebt::Kind::Charged) {
      sums[owed.client] += owed.debit;
      ++found.charged;
    } else if (owed.kind == CassetteDebt::Kind::UnknownHolder) {
      ++found.unknownHolders;
    }
    if (progress) progress(++done, total);
  }
  found.byClient.assign(sums.begin(), sums.end());
  std::sort(found.byClient.begin(), found.byClient.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

RecountResult walkOverdue(store::RecordStore& store, RecountMark& mark,
                          const std::function<void(const RecountMark&)>& save,
                          const std::function<void(int done, int total)>& progress, size_t batchSize) {
  store::Table& cassettes = store.cassettes();
  store::Table& clients = store.clients();
  showForRecount(cassettes);
  showForRecount(clients);
  FileOrder fileOrder(cassettes);

  // Whether the note on the disk holds a batch that may not all be in the client table yet:
  // a stop then leaves the debits in doubt until the next start writes that batch again.
  bool batchNoted = !mark.batch.empty();
  auto stop = [&](const std::exception& e) { return RecountStopped(stoppedText(e.what(), batchNoted), batchNoted); };
  auto saveAsIs = [&](const RecountMark& m) {
    save(m);
    batchNoted = !m.batch.empty();
  };

  const int total = cassettes.recordCount();
  int done = 0;
  if (progress) progress(0, total);

  // A batch noted by a walk cut short goes in first, as it was noted, unless another program
  // moved the records it names: then nothing is written and the note stays for the
  // administrator.
  std::vector<std::string> changed;
  if (!mark.batch.empty()) {
    if (std::optional<std::string> moved = movedCassette(cassettes, mark.batch))
      throw RecountStopped("Пересчёт базы остановлен: другая программа переставила записи таблицы кассет (" +
                               *moved +
                               "), и продолжить пересчёт с отмеченного места нельзя. Балансы клиентов не "
                               "изменены. Вызовите администратора!",
                           false);
    size_t written = 0;
    try {
      writeBatch(clients, mark.batch, written, changed);
      clients.holdSyncs(false);
    } catch (const std::exception& e) {
      try {
        clients.holdSyncs(false);
      } catch (const std::exception&) {
        // In doubt already: the next start writes the batch again.
      }
      throw stop(e);
    }
    mark.batch.clear();
    if (!changed.empty()) {
      // The batch is done as far as it may be: the walk goes on from after it at the next
      // sign-in, once the administrator has been told.
      try {
        saveAsIs(mark);
      } catch (const std::exception& e) {
        throw stop(e);
      }
      throw RecountStopped(stoppedText(changedText(changed), false), false);
    }
  }

  for (cassettes.first(); !cassettes.eof() && *cassettes.currentRecord() < mark.next; cassettes.next()) ++done;

  std::vector<RecountMark::Debit> batch;
  std::vector<int> unknownBefore;  // of each debit: the cassettes of unknown holders before it
  std::unordered_map<uint32_t, store::Amount> balances;  // each client's balance within the batch
  for (;;) {
    RecountMark noted = mark;  // the mark at the end of the batch
    batch.clear();
    unknownBefore.clear();
    balances.clear();
    std::optional<std::string> failure;
    for (; !cassettes.eof() && batch.size() < batchSize; cassettes.next()) {
      const uint32_t record = *cassettes.currentRecord();
      try {
        const CassetteDebt owed = cassetteDebt(cassettes, clients, mark.day, mark.days);
        if (owed.kind == CassetteDebt::Kind::Charged) {
          auto known = balances.find(owed.client);
          const store::Amount before = known != balances.end() ? known->second : clients.amount("BALANS");
          const store::Amount after = before - owed.debit;
          balances[owed.client] = after;
          batch.push_back({record, owed.client, after, before, clients.text("NOMER"), cassettes.text("BARCODE")});
          unknownBefore.push_back(noted.unknownHolders);
          ++noted.charged;
        } else if (owed.kind == CassetteDebt::Kind::UnknownHolder) {
          ++noted.unknownHolders;
        }
      } catch (const std::exception& e) {
        failure = e.what();  // this cassette is not walked: the batch before it is written
        break;
      }
      noted.next = record + 1;
      if (progress) progress(++done, total);
    }

    if (!batch.empty()) {
      noted.batch = batch;
      try {
        saveAsIs(noted);
      } catch (const std::exception& e) {
        throw stop(e);
      }
      size_t written = 0;
      try {
        writeBatch(clients, batch, written, changed);
      } catch (const std::exception& e) {
        // The debits written so far go on the disk, and the note says the walk stands at the
        // cassette whose debit failed.
        RecountMark at = mark;
        at.next = batch[written].cassette;
        at.charged = mark.charged + int(written);
        at.unknownHolders = unknownBefore[written];
        try {
          clients.holdSyncs(false);
          saveAsIs(at);
          mark = at;
        } catch (const std::exception&) {
          // The note still holds the whole batch.
        }
        throw stop(e);
      }
      try {
        clients.holdSyncs(false);
      } catch (const std::exception& e) {
        throw stop(e);
      }
      noted.batch.clear();
    }
    mark = noted;
    if (!changed.empty()) {
      try {
        saveAsIs(mark);
      } catch (const std::exception& e) {
        throw stop(e);
      }
      throw RecountStopped(stoppedText(changedText(changed), false), false);
    }
    if (failure) {
      try {
        saveAsIs(mark);
      } catch (const std::exception&) {
        // The note still holds the batch just written.
      }
      throw RecountStopped(stoppedText(*failure, batchNoted), batchNoted);
    }
    if (cassettes.eof()) break;
  }
  try {
    saveAsIs(mark);
  } catch (const std::exception& e) {
    throw stop(e);
  }
  return {mark.charged, mark.unknownHolders};
}

RecountResult recountOverdue(store::RecordStore& store, const store::Date& today, int daysSinceRecount,
                             const std::function<void(int done, int total)>& progress) {
  if (daysSinceRecount <= 0) return {};
  RecountMark mark;
  mark.day = today;
  mark.days = daysSinceRecount;
  return walkOverdue(store, mark, [](const RecountMark&) {}, progress);
}

}  // namespace rental
