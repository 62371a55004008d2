// Fills the shop's three tables at benchmark scale: records are put together as bytes by the
// shop's record builder and appended through DbfFile, which is far quicker than a post per record.
#include "bench/shop_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "store/values/date.h"
#include "store/dbf/dbf_file.h"
#include "store/shop_tables.h"
#include "tools/shop_records.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using store::Date;
using store::DbfFile;

// The array's length is deduced, so a list can grow without a count to update. Each call takes
// exactly one draw from `rng`; a longer list alters what that draw picks.
template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&items)[N]) {
  return items[rng() % N];
}

const char* const kFamousTitles[] = {
    "Москва слезам не верит", "Бриллиантовая рука", "Иван Васильевич меняет профессию",
    "Брат", "Брат 2", "Сибирский цирюльник", "Кавказская пленница",
    "Операция «Ы» и другие приключения Шурика",
    "Джентльмены удачи", "Ирония судьбы, или С лёгким паром!", "Терминатор",
    "Терминатор 2: Судный день", "Матрица", "Титаник", "Крёстный отец", "Звёздные войны",
    "Назад в будущее", "Один дома", "Маска", "Парк юрского периода", "Криминальное чтиво",
    "Форрест Гамп", "Побег из Шоушенка", "Зелёная миля", "Гладиатор", "Властелин колец",
    "Гарри Поттер и философский камень", "Шрек", "Король Лев", "Красавица и чудовище",
    "Особенности национальной охоты", "Кин-дза-дза!", "Вокзал для двоих", "Служебный роман",
    "Белое солнце пустыни", "Летят журавли", "Солярис", "Сталкер", "Ёжик в тумане",
    "Ну, погоди!", "Трое из Простоквашино", "Чебурашка", "Жестокий романс", "Морозко",
};
// Masculine adjectives to agree with kNouns, whose words are all masculine too; a new word in
// either list has to keep to that.
const char* const kAdjectives[] = {
    "Тайный", "Последний", "Чёрный", "Белый", "Дикий", "Тихий", "Опасный", "Золотой",
    "Ночной", "Далёкий", "Красный", "Стальной", "Забытый", "Вечный", "Горячий", "Холодный",
    "Весёлый", "Странный", "Неуловимый", "Морской", "Лесной", "Северный", "Южный", "Ледяной",
    "Огненный", "Железный", "Хрустальный", "Летний", "Зимний", "Пропавший",
};
const char* const kNouns[] = {
    "город", "остров", "рыцарь", "капитан", "поезд", "берег", "замок", "патруль", "сад",
    "ветер", "дракон", "шпион", "доктор", "ангел", "волк", "тигр", "корабль", "лес",
    "охотник", "свидетель", "след", "код", "маршрут", "гонщик", "экипаж", "детектив",
    "караван", "перевал", "полдень", "рассвет",
};
// The repeated first entry is a weight: it fills four of the ten places, so about 40% of the
// composed titles take it.
const char* const kSuffixes[] = {
    "", "", "", "", " 2", " 3", " (реж. версия)", ": возвращение", ": начало", " (серии 1-2)",
};
const char* const kShelves[] = {
    "боевики", "комедии", "драмы", "мультфильмы", "фантастика", "ужасы", "детективы",
    "мелодрамы", "отечественные", "документальные", "детские", "приключения",
};
const char* const kStudios[] = {
    "Мосфильм", "Ленфильм", "Союзмультфильм", "Киностудия Горького", "Warner Bros",
    "Columbia Pictures", "20th Century Fox", "Paramount", "Universal", "Walt Disney",
    "Каро-Видео", "Видеосервис", "Союз Видео",
};
// Masculine forms that turn feminine by adding "а", as buildShop does for women. A surname with an
// adjective's ending would come out wrong there.
const char* const kSurnames[] = {
    "Иванов", "Петров", "Сидоров", "Смирнов", "Кузнецов", "Попов", "Васильев", "Соколов",
    "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов",
    "Егоров", "Павлов", "Козлов", "Степанов", "Николаев", "Орлов", "Андреев", "Макаров",
    "Никитин", "Захаров", "Зайцев", "Соловьёв", "Борисов", "Яковлев", "Григорьев", "Романов",
    "Воробьёв", "Сергеев", "Кузьмин", "Фролов", "Александров", "Дмитриев", "Королёв", "Гусев",
};
const char* const kMaleNames[] = {
    "Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Михаил", "Владимир", "Игорь",
    "Николай", "Евгений", "Олег", "Юрий", "Виктор", "Павел", "Константин",
};
const char* const kFemaleNames[] = {
    "Елена", "Ольга", "Наталья", "Татьяна", "Ирина", "Светлана", "Анна", "Мария", "Юлия",
    "Екатерина", "Людмила", "Галина", "Марина", "Оксана", "Вера",
};
// Stems completed by buildShop: "Иванов" gives "Иванович" for a man and "Ивановна" for a woman.
const char* const kPatronymicRoots[] = {
    "Александров", "Сергеев", "Иванов", "Петров", "Николаев", "Владимиров", "Михайлов",
    "Викторов", "Юрьев", "Андреев", "Павлов", "Борисов",
};
const char* const kAuthorities[] = {
    "ОВД Центрального р-на г. Москвы", "УВД Ленинского р-на", "ОВД Кировского р-на",
    "Паспортный стол №5 г. Твери", "ОВД Октябрьского р-на", "УВД г. Подольска",
};
const char* const kStreets[] = {
    "ул. Ленина", "ул. Гагарина", "пр. Мира", "ул. Советская", "ул. Садовая", "ул. Школьная",
    "ул. Пушкина", "Комсомольский пр.", "ул. Победы", "ул. Лесная",
};

// About one title in five is a famous one, the rest are composed. Titles repeat at scale: 30
// adjectives, 30 nouns and 7 different suffixes make only 6300 composed ones, so a cassette is
// told apart by its barcode, not by its name.
std::string cassetteTitle(std::mt19937& rng) {
  if (rng() % 5 == 0) return pick(rng, kFamousTitles);
  return std::string(pick(rng, kAdjectives)) + " " + pick(rng, kNouns) + pick(rng, kSuffixes);
}

// The day comes from the caller's clock, not the system's, so the dates counted back from it stay
// the same from run to run.
Date todayOf(const platform::Clock& clock) {
  platform::DateTime t = clock.now();
  return Date{t.year, t.month, t.day};
}

// The span is exclusive: the result lies 0 to spanDays - 1 days after `from`. `spanDays` must be
// above 0, since it is the divisor.
Date randomDate(std::mt19937& rng, const Date& from, int spanDays) {
  return from.addDays(int64_t(rng() % unsigned(spanDays)));
}

// Makes the empty table, then opens it again by path for the appending. The folder must exist
// already; buildShop creates it first.
std::unique_ptr<DbfFile> createTable(const fs::path& baseDir, const store::TableDef& def,
                                     const Date& today) {
  fs::path path = baseDir / def.fileName;
  DbfFile::create(path, def.fields, today);
  return DbfFile::open(path, DbfFile::Mode::Exclusive);
}

}  // namespace

// Cassettes are written before clients because handing them out fills `held`, which the client
// records then carry as their KASSET. Each table has its own block, so its file object is gone
// before the next table is begun.
ShopContents buildShop(const fs::path& baseDir, const ShopScale& scale,
                       const platform::Clock& clock) {
  fs::create_directories(baseDir);
  const Date today = todayOf(clock);
  // One generator with a fixed seed feeds the whole shop in sequence. A draw added, dropped or
  // moved changes everything drawn after it, and with it the data the benchmarks measure.
  std::mt19937 rng(20040315);
  ShopContents out;

  for (int i = 0; i < scale.clients; ++i) out.cardNumbers.push_back(std::to_string(1001 + i));
  // Cassettes out per client, under the same index as `cardNumbers`; deleted cassettes are not
  // counted.
  std::vector<int> held(size_t(scale.clients), 0);

  // Shuffled codes, so the physical order is not the BARCODE order.
  out.barcodes.reserve(size_t(scale.cassettes));
  for (int i = 0; i < scale.cassettes; ++i) out.barcodes.push_back(std::to_string(46000000 + i));
  std::shuffle(out.barcodes.begin(), out.barcodes.end(), rng);

  {
    auto file = createTable(baseDir, store::cassetteTableDef(), today);
    setup::RecordBytes r(*file, today);
    const Date opened{1994, 1, 10};
    for (int i = 0; i < scale.cassettes; ++i) {
      setup::CassetteRecord c;
      c.barcode = out.barcodes[size_t(i)];
      c.name = cassetteTitle(rng);
      // 10 to 30 in steps of 5: a draw with remainder 3 gives 25.
      c.price = std::to_string(10 + 5 * (rng() % 5));
      c.srok = std::to_string(1 + rng() % 3);
      c.polka = rng() % 10 == 0 ? "новинки" : pick(rng, kShelves);
      c.studia = pick(rng, kStudios);
      c.brali = std::to_string(rng() % 120);
      // At most 3599 days after the opening, which is 18 November 2003, so under benchClock()
      // every cassette arrived before the earliest issue date given below.
      c.postup = setup::dateText(randomDate(rng, opened, 3600));

      // Counting starts with record 0: with n = 50 records 0, 50, 100 and so on are marked, 2000
      // of 100,000.
      bool deleted = scale.deleteEveryNthCassette > 0 && i % scale.deleteEveryNthCassette == 0;
      // A percentage: 0 to 84 is the shelf, 85 to 94 a client, 95 to 99 a deposit.
      unsigned where = rng() % 100;
      // Drawn even when the cassette goes elsewhere. Without clients the draw is skipped, as it
      // would divide by zero, and -1 rules out the client branch.
      int client = scale.clients > 0 ? int(rng() % unsigned(scale.clients)) : -1;
      // A client holds at most four live cassettes. When the one drawn is full, a value of 85 to
      // 94 fails the next test as well and the cassette stays on the shelf.
      if (where >= 85 && where < 95 && client >= 0 && held[size_t(client)] < 4) {
        c.mesto = out.cardNumbers[size_t(client)];
        // Issued 0 to 13 days ago; with loans of one to three days, some are overdue and give the
        // recount something to charge.
        c.vydano = setup::dateText(today.addDays(-int64_t(rng() % 14)));
        // A deleted record keeps its MESTO and VYDANO, but the totals cover live records only,
        // since benchmarks compare them with what a table counts.
        if (!deleted) {
          ++held[size_t(client)];
          ++out.cassettesWithClients;
        }
      } else if (where >= 95) {
        c.mesto = store::kDeposit;
        c.vydano = setup::dateText(today.addDays(-int64_t(rng() % 7)));
        if (!deleted) ++out.depositCassettes;
      } else {
        c.mesto = store::kOnShelf;
        // Records are appended one by one to an empty table, so `i` is the physical record and
        // also indexes `barcodes`.
        if (!deleted) out.shelfCassettes.push_back(i);
      }
      uint32_t record = file->appendRecord(r.of(c), today);
      if (deleted) {
        file->setDeleted(record, true, today);
        ++out.deletedCassettes;
      }
    }
    // Synced once after the last record, not after each append.
    file->sync();
  }

  {
    auto file = createTable(baseDir, store::clientTableDef(), today);
    setup::RecordBytes r(*file, today);
    const Date firstPassport{1975, 1, 1};
    for (int i = 0; i < scale.clients; ++i) {
      setup::ClientRecord c;
      bool female = rng() % 2 == 0;
      std::string surname = pick(rng, kSurnames);
      std::string patronymic = pick(rng, kPatronymicRoots);
      if (female) {
        surname += "а";
        patronymic += "на";
      } else {
        patronymic += "ич";
      }
      c.nomer = out.cardNumbers[size_t(i)];
      c.familia = surname;
      c.name = female ? pick(rng, kFemaleNames) : pick(rng, kMaleNames);
      c.otchestvo = patronymic;
      c.skidka = std::to_string((rng() % 4) * 5);
      // The second half is drawn first, as the shop has always been made.
      const std::string seriaEnd = std::to_string(10 + rng() % 89);
      c.seria = std::to_string(10 + rng() % 89) + " " + seriaEnd;
      c.pasport = std::to_string(100000 + rng() % 900000);
      // From 1 January 1975 to 18 May 2002 at the latest.
      c.dataPasp = setup::dateText(randomDate(rng, firstPassport, 10000));
      c.kemVydan = pick(rng, kAuthorities);
      c.adres = pick(rng, kStreets);
      c.adres += ", д. ";
      c.adres += std::to_string(1 + rng() % 120);
      c.adres += ", кв. ";
      c.adres += std::to_string(1 + rng() % 300);
      c.telefon = std::to_string(2000000 + rng() % 7000000);
      // Agrees with the live cassettes whose MESTO is this client's card.
      c.kasset = std::to_string(held[size_t(i)]);
      // The cast comes before the subtraction because the draw is unsigned: a remainder of 10 has
      // to give -30, not wrap around. The range is -40 to 159.
      c.balans = std::to_string(int(rng() % 200) - 40);
      c.summnakop = std::to_string(rng() % 5000);
      c.kassnakop = std::to_string(rng() % 60);
      file->appendRecord(r.of(c), today);
    }
    file->sync();
  }

  {
    auto file = createTable(baseDir, store::employeeTableDef(), today);
    setup::RecordBytes r(*file, today);
    const char* const staff[] = {store::kAdministrator, "Иванова", "Петрова", "Сидоров",
                                 "Козлова", "Орлов", "Соколова", "Морозов"};
    for (int i = 0; i < scale.employees; ++i) {
      r.reset();
      std::string name = staff[size_t(i) % std::size(staff)];
      // Past the end of the list the names start over with the index added, so they stay distinct:
      // employee 9 is "Иванова 9".
      if (i >= int(std::size(staff))) {
        name += ' ';
        name += std::to_string(i);
      }
      r.set("FAM", name);
      file->appendRecord(r.bytes(), today);
    }
    file->sync();
  }
  return out;
}

// mkdtemp creates the folder and writes its unique name over the six X's, so it needs a writable
// string. It does not create `parent`, which must exist; a failure throws.
ScratchDir::ScratchDir(const fs::path& parent) {
  fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
  std::string pattern = (base / "vp-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

// The error code overload keeps the destructor from throwing; a folder that cannot be removed is
// left behind.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Takes every regular file at the top level and skips subfolders. Files of the same name are
// overwritten, but others already in `to` stay, which is why freshCopy in store_bench.cpp empties
// the target first.
void copyShopFiles(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    if (e.is_regular_file()) {
      fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
}

// Read once and kept, so every shop of a run has the same default size. Unset, non-numeric, zero
// or negative values all give 100000.
int benchCassettes() {
  static const int n = [] {
    const char* text = std::getenv("VP_BENCH_CASSETTES");
    int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 100000;
  }();
  return n;
}

const platform::Clock& benchClock() {
  static const platform::SettableClock clock({2004, 3, 15, 12, 0, 0, 0});
  return clock;
}

}  // namespace bench
