// The demo shop's cassettes and members, made up from word lists with a fixed seed. Titles are
// an adjective agreed with a noun of one genre, sometimes a sequel or a fixed phrase after it.
#include "tools/demo_shop.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/values/amount.h"
#include "store/values/date.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tools/demo_random.h"
#include "tools/shop_records.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

// The values index Adjective::forms, so their order must stay that of the forms: kMasculine is 0
// and kPlural is 3. A reordering would compile and give titles whose words disagree.
enum Gender { kMasculine, kFeminine, kNeuter, kPlural };

// One adjective in the four forms a noun can call for. makeTitle takes forms[noun.gender], so
// "миссия" (kFeminine, 1) gets "Стальная". The forms are capitalised here because an adjective,
// when there is one, opens the title.
struct Adjective {
  const char* forms[4];  // masculine, feminine, neuter, plural
};

// The gender is entered by hand and nothing checks it against the word. Words are in lower case,
// since they usually follow an adjective; makeTitle capitalises the noun when it comes first.
struct Noun {
  const char* word;
  Gender gender;
};

// Everything a cassette of one genre is drawn from. DemoRandom::pick divides by the size of the
// list, so none of these lists may be empty.
struct Genre {
  const char* shelf;
  std::vector<Adjective> adjectives;
  std::vector<Noun> nouns;
  // They must read well after a noun of any gender and number, as no agreement is made: "охота на
  // рассвете", "солдаты на рассвете".
  std::vector<const char*> tails;  // phrases that follow any noun unchanged
  std::vector<const char*> studios;
  // The lowest price, not the only one: makeCassettes adds 0, 5 or 10, so a floor of 15 gives 15,
  // 20 or 25. New arrivals are priced without it.
  int priceFloor;                  // roubles for a rental period
  // New arrivals go out for one day whatever the genre says.
  int period;                      // days
};

// Genres hold copies of this list or of the foreign one. makeCassettes compares a genre's copy
// with this list to find which of the two is the other one, so a genre with a list of its own
// would be taken for a foreign one.
const std::vector<const char*> kSovietStudios = {"Мосфильм", "Ленфильм", "Студия им. Горького",
                                                 "Свердловская к/ст", "Одесская к/ст",
                                                 "Беларусьфильм"};
const std::vector<const char*> kForeignStudios = {"Columbia", "Paramount", "Warner Bros.",
                                                  "Universal", "20th Century Fox", "Gaumont"};

// Built at the first call, and kept for the whole run, so references to a genre stay valid. The
// table copies the two studio lists above, which must be constructed by then.
const std::vector<Genre>& genres() {
  static const std::vector<Genre> all = {
      {"боевики",
       {{{"Смертельный", "Смертельная", "Смертельное", "Смертельные"}},
        {{"Последний", "Последняя", "Последнее", "Последние"}},
        {{"Стальной", "Стальная", "Стальное", "Стальные"}},
        {{"Огненный", "Огненная", "Огненное", "Огненные"}},
        {{"Опасный", "Опасная", "Опасное", "Опасные"}},
        {{"Кровавый", "Кровавая", "Кровавое", "Кровавые"}},
        {{"Чёрный", "Чёрная", "Чёрное", "Чёрные"}},
        {{"Двойной", "Двойная", "Двойное", "Двойные"}}},
       {{"рейс", kMasculine}, {"патруль", kMasculine}, {"приказ", kMasculine},
        {"удар", kMasculine}, {"свидетель", kMasculine}, {"рубеж", kMasculine},
        {"охота", kFeminine}, {"миссия", kFeminine}, {"граница", kFeminine},
        {"зона", kFeminine}, {"цель", kFeminine}, {"правосудие", kNeuter},
        {"возмездие", kNeuter}, {"задание", kNeuter}, {"наёмники", kPlural},
        {"солдаты", kPlural}, {"игры", kPlural}},
       {"в огне", "на рассвете", "без правил", "без предупреждения"},
       kForeignStudios,
       15,
       2},
      {"комедии",
       {{{"Весёлый", "Весёлая", "Весёлое", "Весёлые"}},
        {{"Невезучий", "Невезучая", "Невезучее", "Невезучие"}},
        {{"Сумасшедший", "Сумасшедшая", "Сумасшедшее", "Сумасшедшие"}},
        {{"Курортный", "Курортная", "Курортное", "Курортные"}},
        {{"Свадебный", "Свадебная", "Свадебное", "Свадебные"}},
        {{"Новогодний", "Новогодняя", "Новогоднее", "Новогодние"}},
        {{"Деревенский", "Деревенская", "Деревенское", "Деревенские"}}},
       {{"отпуск", kMasculine}, {"жених", kMasculine}, {"сосед", kMasculine},
        {"переполох", kMasculine}, {"детектив", kMasculine}, {"неделя", kFeminine},
        {"свадьба", kFeminine}, {"семейка", kFeminine}, {"история", kFeminine},
        {"путешествие", kNeuter}, {"наследство", kNeuter}, {"каникулы", kPlural},
        {"приключения", kPlural}, {"родственники", kPlural}},
       {"по-русски", "в деревне", "на Рождество", "под Новый год"},
       kSovietStudios,
       10,
       2},
      {"детские",
       {{{"Волшебный", "Волшебная", "Волшебное", "Волшебные"}},
        {{"Маленький", "Маленькая", "Маленькое", "Маленькие"}},
        {{"Храбрый", "Храбрая", "Храброе", "Храбрые"}},
        {{"Снежный", "Снежная", "Снежное", "Снежные"}},
        {{"Золотой", "Золотая", "Золотое", "Золотые"}},
        {{"Говорящий", "Говорящая", "Говорящее", "Говорящие"}}},
       {{"ключик", kMasculine}, {"котёнок", kMasculine}, {"дракон", kMasculine},
        {"медвежонок", kMasculine}, {"страна", kFeminine}, {"сказка", kFeminine},
        {"лампа", kFeminine}, {"королева", kFeminine}, {"королевство", kNeuter},
        {"озеро", kNeuter}, {"приключения", kPlural}, {"друзья", kPlural}, {"гномы", kPlural}},
       {"на опушке", "в зимнем лесу", "за семью морями"},
       kSovietStudios,
       10,
       3},
      {"мелодрамы",
       {{{"Осенний", "Осенняя", "Осеннее", "Осенние"}},
        {{"Летний", "Летняя", "Летнее", "Летние"}},
        {{"Нежный", "Нежная", "Нежное", "Нежные"}},
        {{"Случайный", "Случайная", "Случайное", "Случайные"}},
        {{"Московский", "Московская", "Московское", "Московские"}},
        {{"Прощальный", "Прощальная", "Прощальное", "Прощальные"}},
        {{"Тайный", "Тайная", "Тайное", "Тайные"}}},
       {{"вальс", kMasculine}, {"роман", kMasculine}, {"поцелуй", kMasculine},
        {"вокзал", kMasculine}, {"любовь", kFeminine}, {"встреча", kFeminine},
        {"мелодия", kFeminine}, {"весна", kFeminine}, {"свидание", kNeuter},
        {"признание", kNeuter}, {"письмо", kNeuter}, {"танго", kNeuter},
        {"сердца", kPlural}, {"мечты", kPlural}, {"слёзы", kPlural}},
       {"в Париже", "под дождём", "у моря"},
       kSovietStudios,
       10,
       2},
      {"фантастика",
       {{{"Звёздный", "Звёздная", "Звёздное", "Звёздные"}},
        {{"Далёкий", "Далёкая", "Далёкое", "Далёкие"}},
        {{"Космический", "Космическая", "Космическое", "Космические"}},
        {{"Параллельный", "Параллельная", "Параллельное", "Параллельные"}},
        {{"Затерянный", "Затерянная", "Затерянное", "Затерянные"}},
        {{"Пятый", "Пятая", "Пятое", "Пятые"}},
        {{"Железный", "Железная", "Железное", "Железные"}}},
       {{"десант", kMasculine}, {"странник", kMasculine}, {"разум", kMasculine},
        {"горизонт", kMasculine}, {"планета", kFeminine}, {"галактика", kFeminine},
        {"орбита", kFeminine}, {"станция", kFeminine}, {"колония", kFeminine},
        {"измерение", kNeuter}, {"будущее", kNeuter}, {"вторжение", kNeuter},
        {"пришельцы", kPlural}, {"миры", kPlural}},
       {"из космоса", "на краю Вселенной", "2099"},
       kForeignStudios,
       15,
       2},
      {"ужасы",
       {{{"Тёмный", "Тёмная", "Тёмное", "Тёмные"}},
        {{"Проклятый", "Проклятая", "Проклятое", "Проклятые"}},
        {{"Ночной", "Ночная", "Ночное", "Ночные"}},
        {{"Мёртвый", "Мёртвая", "Мёртвое", "Мёртвые"}},
        {{"Заброшенный", "Заброшенная", "Заброшенное", "Заброшенные"}},
        {{"Седьмой", "Седьмая", "Седьмое", "Седьмые"}}},
       {{"дом", kMasculine}, {"крик", kMasculine}, {"лес", kMasculine},
        {"кошмар", kMasculine}, {"гость", kMasculine}, {"луна", kFeminine},
        {"комната", kFeminine}, {"кукла", kFeminine}, {"гостиница", kFeminine},
        {"улица", kFeminine}, {"озеро", kNeuter}, {"зеркало", kNeuter}, {"кладбище", kNeuter},
        {"сны", kPlural}, {"тени", kPlural}, {"глаза", kPlural}},
       {"в полночь", "на окраине", "из преисподней"},
       kForeignStudios,
       15,
       1},
  };
  return all;
}

constexpr const char* kNewArrivals = "новинки";
// Any fixed number does; this one makes every demo shop the same.
constexpr uint64_t kDemoSeed = 1999;

// The first letter of a Russian or Latin word in capitals (one or two UTF-8 bytes).
std::string capitalised(std::string word) {
  // The bytes are compared as unsigned because plain char may be signed, and then 0xD0 would never
  // match. An empty word reads as a zero byte and comes back unchanged.
  unsigned char c0 = static_cast<unsigned char>(word[0]);
  if (c0 >= 'a' && c0 <= 'z') {
    word[0] = char(c0 - 32);
  } else if (c0 == 0xD0 || c0 == 0xD1) {
    // Joins the five low bits of the first byte and the six of the second into a code point. For
    // "р", bytes D1 80, that is 0x11 << 6 | 0 = 0x440.
    char32_t c = char32_t(((c0 & 0x1F) << 6) | (static_cast<unsigned char>(word[1]) & 0x3F));
    // Capitals stand 0x20 below the small letters from а to я. The letter ё (0x451) lies outside
    // that range and its capital (0x401) is 0x50 below, hence the case of its own. A letter that
    // is already a capital passes through both tests untouched.
    if (c >= U'а' && c <= U'я') c -= 0x20;
    else if (c == U'ё') c = U'Ё';
    // Both bytes are written again, since the first can change too: "р" (D1 80) becomes 0x420,
    // which is D0 A0. The result is two bytes long as before, so the rest of the word stays in
    // place.
    word[0] = char(0xC0 | (c >> 6));
    word[1] = char(0x80 | (c & 0x3F));
  }
  return word;
}

// Draws a noun, then a shape from 0 to 99: below 15 the noun with a fixed phrase, 15 to 26
// adjective and noun with a sequel number, from 27 on adjective and noun alone. That makes 15, 12
// and 73 titles in a hundred. Titles can repeat; makeCassettes discards the repeats.
std::string makeTitle(DemoRandom& rnd, const Genre& g) {
  const Noun& noun = rnd.pick(g.nouns);
  int shape = rnd.below(100);
  // Joined word by word: GCC 12 warns falsely (-Wrestrict) about chained appends here.
  std::vector<std::string> words;
  if (shape < 15) {
    words = {capitalised(noun.word), rnd.pick(g.tails)};
  } else {
    words = {rnd.pick(g.adjectives).forms[noun.gender], noun.word};
    if (shape < 27) words.push_back(std::to_string(rnd.between(2, 3)));
  }
  std::string title;
  for (const std::string& w : words) {
    if (!title.empty()) title += ' ';
    title += w;
  }
  return title;
}

// One physical tape, so several may share a name. A tape on the shelf has no issue date; handOut
// sets place and issued together, and they must stay in step.
struct Cassette {
  std::string barcode, name, shelf, studio, place;
  int price = 0, period = 0, taken = 0;
  store::Date arrived;
  std::optional<store::Date> issued;
};

// One card holder. The holding field must equal the number of cassettes whose place is this
// member's number; handOut keeps the two equal. A negative balance is money owed.
struct Member {
  std::string number, surname, name, patronymic, series, passport, authority, address, phone;
  store::Date passportIssued;
  int discount = 0, holding = 0, watched = 0;
  store::Amount balance, paidInAll;
  bool isNew = false;
};

// Draws titles until there are kDemoCassettes tapes, each title giving one to three. The word
// lists must offer enough different titles, because the loop has no other way to end. Every choice
// comes from the one generator, so an added or moved draw changes all that follows, members
// included.
std::vector<Cassette> makeCassettes(DemoRandom& rnd, store::Date today) {
  std::vector<Cassette> out;
  std::set<std::string> titles;
  while (int(out.size()) < kDemoCassettes) {
    const Genre& g = rnd.pick(genres());
    std::string title = makeTitle(rnd, g);
    // A repeated title is dropped before anything else is drawn for it, so tapes with the same
    // name are always copies from one pass, with the same price, shelf and studio.
    if (!titles.insert(title).second) continue;
    // A new arrival sits on its own shelf at first; popular titles come in several copies.
    bool fresh = rnd.chance(10);
    // The second draw is made only when the first fails: 80 in a hundred titles have one copy, 75%
    // of the other 20, or 15, have two, and 5 have three.
    int copies = rnd.chance(80) ? 1 : rnd.chance(75) ? 2 : 3;
    // Ages are in days and the two ranges do not meet: a tape up to 30 days old is a new arrival,
    // an older one stands on its genre's shelf.
    int age = fresh ? rnd.between(0, 30) : rnd.between(31, 730);
    // A new arrival costs 25 or 30 roubles, never less than an older tape, whose price is at most
    // 15 + 10 = 25 with the floors above.
    int price = fresh ? 25 + 5 * rnd.below(2) : g.priceFloor + 5 * rnd.below(3);
    // One title in five comes from the other studio list. The comparison is of pointers, element
    // by element; it holds because the genre's list was copied from the very same pointers.
    const char* studio = rnd.chance(80) ? rnd.pick(g.studios)
                                        : rnd.pick(g.studios == kSovietStudios ? kForeignStudios
                                                                               : kSovietStudios);
    // The second condition cuts the copies of the last title short, so the total is exactly
    // kDemoCassettes.
    for (int i = 0; i < copies && int(out.size()) < kDemoCassettes; ++i) {
      Cassette c;
      char code[16];
      // Codes run without gaps from 000001 to kDemoCassettes, the range from which code() in
      // demo_days.cpp draws; a different numbering here would leave the past days naming tapes the
      // shop does not have.
      std::snprintf(code, sizeof code, "%06d", int(out.size()) + 1);
      c.barcode = code;
      c.name = title;
      c.shelf = fresh ? kNewArrivals : g.shelf;
      c.studio = studio;
      c.price = price;
      c.period = fresh ? 1 : g.period;
      // Copies share their arrival date, but the past rentals are drawn for each one, as 2 to 13
      // per hundred days: 365 days at 7 give 2555 / 100 = 25. The division rounds down, so a tape
      // a few days old has none.
      c.arrived = today.addDays(-age);
      // Roughly a rental every week or two since it came; the oldest hits are worn out.
      c.taken = age * rnd.between(2, 13) / 100;
      // All tapes start on the shelf, and handOut takes only those that are there.
      c.place = store::kOnShelf;
      out.push_back(std::move(c));
    }
  }
  return out;
}

// Surnames in -ский change the ending, Островский to Островская; all others gain "а", Иванов to
// Иванова. A surname added to the list must fit one of these two rules. Sizes are in bytes, which
// is sound as the ending is cut whole, and the size test keeps the subtraction from going below
// zero.
std::string femaleSurname(const std::string& male) {
  const std::string sky = "ский";
  if (male.size() > sky.size() && male.compare(male.size() - sky.size(), sky.size(), sky) == 0) {
    return male.substr(0, male.size() - sky.size()) + "ская";
  }
  return male + "а";
}

// Makes kDemoMembers card holders with nothing in hand yet; handOut gives them their cassettes
// later. Names are drawn independently, so two members may share one, and the card number alone
// tells them apart.
std::vector<Member> makeMembers(DemoRandom& rnd, store::Date today) {
  static const std::vector<std::string> surnames = {
      "Иванов",    "Петров",    "Сидоров",  "Смирнов",   "Кузнецов",    "Попов",
      "Васильев",  "Соколов",   "Михайлов", "Новиков",   "Фёдоров",     "Морозов",
      "Волков",    "Алексеев",  "Лебедев",  "Семёнов",   "Егоров",      "Павлов",
      "Козлов",    "Степанов",  "Николаев", "Орлов",     "Андреев",     "Макаров",
      "Никитин",   "Захаров",   "Зайцев",   "Соловьёв",  "Борисов",     "Яковлев",
      "Григорьев", "Романов",   "Воробьёв", "Сергеев",   "Кузьмин",     "Фролов",
      "Дмитриев",  "Королёв",   "Гусев",    "Киселёв",   "Ильин",       "Максимов",
      "Поляков",   "Сорокин",   "Виноградов", "Ковалёв", "Белов",       "Медведев",
      "Антонов",   "Тарасов",   "Жуков",    "Баранов",   "Филиппов",    "Комаров",
      "Давыдов",   "Беляев",    "Герасимов", "Богданов", "Осипов",      "Островский",
      "Вишневский", "Покровский"};
  static const std::vector<const char*> menNames = {
      "Александр", "Алексей", "Андрей",  "Сергей", "Дмитрий",    "Михаил", "Владимир",
      "Николай",   "Игорь",   "Олег",    "Виктор", "Евгений",    "Юрий",   "Павел",
      "Константин", "Максим", "Артём",   "Денис",  "Роман",      "Вадим"};
  static const std::vector<const char*> womenNames = {
      "Елена",   "Ольга",  "Наталья", "Татьяна",   "Ирина",   "Светлана", "Анна",
      "Марина",  "Екатерина", "Юлия", "Людмила",   "Галина",  "Надежда",  "Оксана",
      "Валентина", "Вера",  "Любовь",  "Алла",     "Лариса",  "Мария"};
  // Both forms are listed, since the feminine does not follow from the masculine by one simple
  // rule: Петрович, Петровна, but Юрьевич, Юрьевна.
  struct Patronymic {
    const char* man;
    const char* woman;
  };
  static const std::vector<Patronymic> patronymics = {
      {"Александрович", "Александровна"}, {"Алексеевич", "Алексеевна"},
      {"Андреевич", "Андреевна"},         {"Сергеевич", "Сергеевна"},
      {"Дмитриевич", "Дмитриевна"},       {"Михайлович", "Михайловна"},
      {"Владимирович", "Владимировна"},   {"Николаевич", "Николаевна"},
      {"Игоревич", "Игоревна"},           {"Викторович", "Викторовна"},
      {"Евгеньевич", "Евгеньевна"},       {"Юрьевич", "Юрьевна"},
      {"Павлович", "Павловна"},           {"Петрович", "Петровна"},
      {"Иванович", "Ивановна"},           {"Борисович", "Борисовна"},
      {"Анатольевич", "Анатольевна"},     {"Васильевич", "Васильевна"},
      {"Геннадьевич", "Геннадьевна"},     {"Олегович", "Олеговна"}};
  static const std::vector<const char*> authorities = {
      "ОВД района Хамовники г. Москвы",  "ОВД Тверского района г. Москвы",
      "ОВД района Сокольники г. Москвы", "ОВД района Марьино г. Москвы",
      "ОВД района Бибирево г. Москвы",   "ОВД района Строгино г. Москвы",
      "ОВД г. Химки Московской обл.",    "ОВД г. Мытищи Московской обл."};
  static const std::vector<const char*> streets = {
      "ул. Ленина",       "ул. Гагарина",  "ул. Садовая",   "ул. Профсоюзная",
      "ул. Молодёжная",   "ул. Лесная",    "ул. Школьная",  "пр-т Мира",
      "ул. Строителей",   "ул. Советская", "ул. Пушкина",   "ул. Центральная",
      "ул. Первомайская", "ул. Зелёная",   "Ленинский пр-т"};
  static const std::vector<const char*> regions = {"45", "46", "40", "50"};

  std::vector<Member> out;
  for (int i = 0; i < kDemoMembers; ++i) {
    Member m;
    // Numbers run without gaps from 1001, as card() and clientSaved() in demo_days.cpp assume.
    m.number = std::to_string(1001 + i);
    bool woman = rnd.chance(50);
    const std::string& surname = rnd.pick(surnames);
    m.surname = woman ? femaleSurname(surname) : surname;
    // Either branch uses up exactly one random number, so the sex drawn does not shift the draws
    // after it.
    m.name = woman ? rnd.pick(womenNames) : rnd.pick(menNames);
    const Patronymic& p = rnd.pick(patronymics);
    m.patronymic = woman ? p.woman : p.man;
    m.passportIssued = today.addDays(-rnd.between(365, 15 * 365));
    char buf[64];
    // The series ends in the last two digits of the year of issue, so the date must be drawn
    // first. An issue in 2003 with the region "45" gives "45 03"; %02d keeps the zero.
    std::snprintf(buf, sizeof buf, "%s %02d", rnd.pick(regions), m.passportIssued.year % 100);
    m.series = buf;
    std::snprintf(buf, sizeof buf, "%06d", rnd.between(100000, 999999));
    m.passport = buf;
    m.authority = rnd.pick(authorities);
    std::snprintf(buf, sizeof buf, ", д. %d, кв. %d", rnd.between(1, 120), rnd.between(1, 240));
    m.address = std::string(rnd.pick(streets)) + buf;
    std::snprintf(buf, sizeof buf, "%03d-%02d-%02d", rnd.between(100, 999), rnd.below(100),
                  rnd.below(100));
    m.phone = buf;

    // A member who has just signed up owes the card fee and has watched nothing yet.
    m.isNew = rnd.chance(10);
    // New members keep the zero discount and zero totals of the struct, and handOut passes them
    // over, so they hold no cassettes either.
    if (m.isNew) {
      m.balance = store::Amount::fromRoubles(-20);
    } else {
      // Three in ten are regulars with more than 30 cassettes behind them, the same limit that
      // raises the discount below.
      m.watched = rnd.chance(30) ? rnd.between(31, 90) : rnd.between(1, 30);
      int kind = rnd.below(100);
      // The amount is in half roubles: 20 members in a hundred owe 5 to 150 roubles, 25 have a
      // credit of 10 to 300, and the other 55 are at zero.
      int halves = kind < 20 ? -rnd.between(10, 300) : kind < 45 ? rnd.between(20, 600) : 0;
      // The division by 2 comes last so that odd halves survive: 21 stands for ten and a half
      // roubles, which halving first would cut to 10.
      m.balance = store::Amount::fromUnits(int64_t(halves) * store::Amount::kScale / 2);
      // An average of 12 to 22 roubles for each cassette watched, plus 0 to 45 in steps of five,
      // so the total agrees with the count: 10 cassettes at 15 and a draw of 3 make 165.
      m.paidInAll = store::Amount::fromRoubles(int64_t(m.watched) * rnd.between(12, 22) +
                                               rnd.between(0, 9) * 5);
      // The 25 added moves regulars up the scale. Out of a hundred ordinary members 60 get no
      // discount, 20 get 5%, 13 get 10% and 7 get 15%; out of a hundred regulars it is 35, 20, 13
      // and 32.
      int d = rnd.below(100) + (m.watched > 30 ? 25 : 0);
      m.discount = d < 60 ? 0 : d < 80 ? 5 : d < 93 ? 10 : 15;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Puts some cassettes in members' hands (at most three each, as the desk allows) and some out
// against deposits, issued over the last days so that several are already overdue.
void handOut(DemoRandom& rnd, std::vector<Cassette>& cassettes, std::vector<Member>& members,
             store::Date today) {
  // Both counts are met exactly, by drawing again after each refusal. That needs enough tapes on
  // the shelf and, at three each, at least 15 members who are not new; with fewer the loop would
  // not end.
  int toMembers = 45, toDeposits = 10;
  while (toMembers > 0 || toDeposits > 0) {
    Cassette& c = cassettes[size_t(rnd.below(int(cassettes.size())))];
    // A tape already out is drawn again, so none is handed out twice.
    if (c.place != store::kOnShelf) continue;
    // About a third of them are kept past their period.
    int daysOut = rnd.chance(65) ? rnd.between(0, c.period) : c.period + rnd.between(1, 8);
    // A tape that came 2 days ago and draws 5 days out would have been issued before it arrived,
    // so another is drawn. One that came today can only go out today.
    if (c.arrived.addDays(daysOut) > today) continue;  // not out before it came
    // Deposits begin only when all the members' issues are made.
    if (toMembers > 0) {
      Member& m = members[size_t(rnd.below(int(members.size())))];
      // This refusal comes before the tape, the member or the counts are changed, so the next pass
      // starts clean with a new tape and a new member.
      if (m.isNew || m.holding >= 3) continue;
      // The place of an issued tape is the card number itself, the link between the two tables;
      // the member's count must rise with it.
      c.place = m.number;
      ++m.holding;
      --toMembers;
    } else {
      // A deposit names no card, so no member's count changes.
      c.place = store::kDeposit;
      --toDeposits;
    }
    // Out longer than the period means overdue: with a period of 2 and 5 days out, the tape is 3
    // days late.
    c.issued = today.addDays(-daysOut);
    // The current issue is counted on top of the past ones, so every tape in someone's hands has
    // been taken at least once.
    ++c.taken;
  }
}

// Appends the tapes in the order of their codes, with numbers and dates turned into text for the
// record. It must run after handOut, or mesto, vydano and brali would miss the current issues.
void writeCassettes(const fs::path& baseDir, const platform::Clock& clock,
                    const std::vector<Cassette>& cassettes) {
  store::Table t(store::cassetteTableDef(), baseDir, clock);
  // Exclusive use is asked for before the table is opened, so that open() already works in that
  // mode.
  t.setExclusive(true);
  t.open();
  for (const Cassette& c : cassettes)
    appendRecord(t, CassetteRecord{.barcode = c.barcode,
                                   .name = c.name,
                                   .price = std::to_string(c.price),
                                   .srok = std::to_string(c.period),
                                   .polka = c.shelf,
                                   .studia = c.studio,
                                   .brali = std::to_string(c.taken),
                                   .postup = dateText(c.arrived),
                                   .mesto = c.place,
                                   .vydano = c.issued ? dateText(*c.issued) : ""});
  t.close();
}

// The counterpart for members. The kasset field is the count kept by handOut, so writing earlier
// would show empty hands for members whose numbers stand in the cassette table.
void writeMembers(const fs::path& baseDir, const platform::Clock& clock,
                  const std::vector<Member>& members) {
  store::Table t(store::clientTableDef(), baseDir, clock);
  t.setExclusive(true);
  t.open();
  for (const Member& m : members)
    appendRecord(t, ClientRecord{.nomer = m.number,
                                 .familia = m.surname,
                                 .name = m.name,
                                 .otchestvo = m.patronymic,
                                 .skidka = std::to_string(m.discount),
                                 .seria = m.series,
                                 .pasport = m.passport,
                                 .dataPasp = dateText(m.passportIssued),
                                 .kemVydan = m.authority,
                                 .adres = m.address,
                                 .telefon = m.phone,
                                 .kasset = std::to_string(m.holding),
                                 .balans = m.balance.text(),
                                 .summnakop = m.paidInAll.text(),
                                 .kassnakop = std::to_string(m.watched)});
  t.close();
}

}  // namespace

// Builds both lists in memory, links them in handOut and only then writes them, so the two tables
// agree on who holds what. Records are appended, and nothing here looks for or removes those
// already in the tables.
void fillDemoShop(const fs::path& baseDir, const platform::Clock& clock) {
  // The clock is read once for all dates, so a run across midnight cannot mix two different days.
  platform::DateTime now = clock.now();
  const store::Date today{now.year, now.month, now.day};
  // One generator serves all three steps in turn, so their order is part of the result: making the
  // members first would change the cassettes as well.
  DemoRandom rnd(kDemoSeed);
  std::vector<Cassette> cassettes = makeCassettes(rnd, today);
  std::vector<Member> members = makeMembers(rnd, today);
  handOut(rnd, cassettes, members, today);
  writeCassettes(baseDir, clock, cassettes);
  writeMembers(baseDir, clock, members);
}

}  // namespace setup
