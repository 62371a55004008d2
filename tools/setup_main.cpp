// videoprokat-setup: the administrator's command line for creating a shop folder, managing
// employees and dumping tables. Every failure is a Russian message on stderr and exit code 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backup/leftover_sweep.h"
#include "platform/clock.h"
#include "platform/places.h"
#include "store/pg/pg_connection.h"
#include "tools/copy_command.h"
#include "tools/csv_dump.h"
#include "tools/db_employees.h"
#include "tools/db_init.h"
#include "tools/employees.h"
#include "tools/password_input.h"
#include "tools/setup_error.h"
#include "tools/shop_backup.h"
#include "tools/shop_folder.h"

namespace {

namespace fs = std::filesystem;
using setup::SetupError;

// The help text below spells this variable's name out by hand, so renaming it here means changing
// kUsage as well.
constexpr const char* kDriveCVariable = "VIDEOPROKAT_DRIVE_C";

// One string joined from adjacent literals, so each line needs its own \n. run() prints it with
// fputs, not as a printf format, so a percent sign would need no doubling. A command added to
// run() has to be described here by hand; nothing ties the two together.
constexpr const char* kUsage =
    "videoprokat-setup — подготовка магазина видеопроката.\n"
    "\n"
    "Команды:\n"
    "  videoprokat-setup init ПАПКА [--demo]\n"
    "      Создаёт магазин в папке ПАПКА (её может ещё не быть): папку Base с таблицами\n"
    "      кассет, клиентов и сотрудников, сотрудника «Администратор» и файл posldate.vip\n"
    "      с сегодняшней датой в папке магазина и в скрытой папке диска C:. Пароль\n"
    "      администратора выводится один раз — запишите его. Папку, где уже есть Base\n"
    "      или posldate.vip, команда не трогает. Магазин собирается во временной папке\n"
    "      (.ПАПКА.videoprokat-init-… рядом с ПАПКОЙ или .videoprokat-init-… в ней) и\n"
    "      переносится на место целиком; временную папку прерванного init убирает\n"
    "      следующий init той же папки.\n"
    "      --demo: пробный магазин — 300 кассет, 100 клиентов и кассир «Смирнова Ольга».\n"
    "      Вместо ПАПКИ можно указать базу данных PostgreSQL адресом postgresql://…\n"
    "      (пароль — из ~/.pgpass или файла служб, как у всех программ PostgreSQL; в\n"
    "      адресе его не пишите): init создаёт в ней таблицы магазина, если их там нет.\n"
    "\n"
    "  videoprokat-setup employee add ПАПКА ИМЯ      добавить сотрудника\n"
    "  videoprokat-setup employee passwd ПАПКА ИМЯ   сменить пароль сотрудника\n"
    "  videoprokat-setup employee remove ПАПКА ИМЯ   удалить сотрудника\n"
    "  videoprokat-setup employee list ПАПКА         список сотрудников\n"
    "      Имя — не длиннее поля FAM (15 символов в таблицах этой программы); регистр\n"
    "      букв при сравнении имён не важен.\n"
    "      Пароль — от 1 до 10 символов. С терминала он вводится дважды и не\n"
    "      отображается; иначе читается одна строка стандартного ввода.\n"
    "      Программа магазина в это время должна быть закрыта. Вместо ПАПКИ можно\n"
    "      указать базу данных (postgresql://…); тогда программа может работать.\n"
    "      Таблицу сотрудников старого вида (поле PAROL шириной 10 с паролями, скрытыми\n"
    "      простой заменой знаков) add и passwd сначала переводят на новый вид: поле\n"
    "      PAROL расширяется, все записи и значения остаются как были. Такие пароли\n"
    "      программа не проверяет: каждому сотруднику задайте новый командой passwd.\n"
    "\n"
    "  videoprokat-setup copy ОТКУДА КУДА\n"
    "      Переносит магазин целиком между папкой магазина и базой данных PostgreSQL\n"
    "      (postgresql://…), в любую сторону: все записи кассет, клиентов и сотрудников\n"
    "      (с хешами паролей), дату пересчёта и дневные файлы. Из папки берутся и файлы\n"
    "      скрытой папки диска C: (они важнее, как и при запуске программы). Дневные\n"
    "      файлы касс с именами лежат в папке магазина в Кассы/ИМЯ КАССЫ. В папку\n"
    "      магазин пишется целиком под временным именем и переименовывается в КУДА;\n"
    "      в скрытую папку диска C: пишутся только файлы, которых там ещё нет. КУДА, где\n"
    "      уже есть магазин, или непустая папка не трогаются; магазин, который не\n"
    "      прочитать целиком, не копируется. Программа магазина с папкой должна быть\n"
    "      закрыта.\n"
    "\n"
    "  videoprokat-setup dump ФАЙЛ.DBF\n"
    "      Выводит любую таблицу dBASE в формате CSV (UTF-8, строка с именами полей,\n"
    "      числа с десятичной точкой, даты ГГГГ-ММ-ДД, дата и время ГГГГ-ММ-ДД ЧЧ:ММ:СС,\n"
    "      примечания из файла .DBT или .FPT рядом, двоичные данные как \\x и\n"
    "      шестнадцатеричные цифры; удалённые записи пропускаются). Кодировка — по байту\n"
    "      языка таблицы, иначе по файлу .cpg рядом, иначе UTF-8, если весь текст\n"
    "      таблицы записан в UTF-8, иначе Windows-1251. Таблица, в заголовке которой\n"
    "      записей больше, чем в файле, и примечание за концом файла .DBT\n"
    "      отвергаются как повреждённые.\n"
    "\n"
    "  videoprokat-setup backup ПАПКА КУДА\n"
    "      Снимает копию магазина (три таблицы с индексами, posldate.vip и дневные\n"
    "      файлы обеих папок) в архив КУДА/videoprokat-ГГГГ-ММ-ДД.zip; в папке КУДА\n"
    "      остаются 30 последних таких архивов. Программа магазина может работать.\n"
    "\n"
    "  videoprokat-setup restore ПАПКА АРХИВ\n"
    "      Возвращает магазин к состоянию из архива. Программа должна быть закрыта на\n"
    "      всех компьютерах. Архив и каждая таблица в нём сначала проверяются;\n"
    "      повреждённый архив отвергается, и ничего не меняется. Прежнее состояние\n"
    "      сохраняется в папке Backup магазина ещё одним архивом.\n"
    "\n"
    "  videoprokat-setup --help                      эта справка\n"
    "  videoprokat-setup --version                   версия программы\n"
    "\n"
    "Переменные окружения:\n"
    "  VIDEOPROKAT_DRIVE_C  папка, которая заменяет диск C: (для тестов и пробных\n"
    "                       магазинов); по умолчанию ~/.local/share/videoprokat/C.\n"
    "                       Скрытая папка на диске C: общая для всех магазинов этого\n"
    "                       компьютера: init записывает туда сегодняшнюю дату пересчёта,\n"
    "                       только если её там ещё нет.\n";

// The folder that stands for drive C:. A variable that is set but empty counts as unset:
// VIDEOPROKAT_DRIVE_C= falls through to platform::driveCRoot() instead of giving an empty path,
// which would resolve against the current folder.
fs::path driveC() {
  const char* v = std::getenv(kDriveCVariable);
  return v && *v ? fs::path(v) : platform::driveCRoot();
}

// What a killed program or command left among the shop's files goes before a command works on it.
void sweepLeftovers(const fs::path& dir) {
  // Both places of the shop are swept: its own folder and the hidden day folder, which follows
  // driveC() and so moves with the environment variable.
  backup::sweepShopLeftovers({dir, platform::hiddenDayDir(driveC())});
  setup::sweepKilledCopies(dir);
}

// Being noreturn, it serves as a guard: the callers index args right after the call without an
// else branch. The exception travels up to main, which prints it and exits with 1.
[[noreturn]] void wrongArguments(std::string_view command) {
  throw SetupError("Неверные аргументы команды " + std::string(command) +
                   ". Справка: videoprokat-setup --help");
}

// Write errors are not looked at here. They stay recorded in the stream, and main checks it once
// after the command has finished.
void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

// --demo may stand before or after the folder, and repeating it changes nothing. Any other word
// counts as a folder, so "init shop --dem" collects two entries and is refused by the count check
// instead of creating an ordinary shop.
int runInit(const std::vector<std::string_view>& args) {
  std::vector<std::string_view> dirs;
  bool demo = false;
  for (std::string_view a : args) {
    if (a == "--demo") demo = true;
    else dirs.push_back(a);
  }
  if (dirs.size() != 1 || dirs[0].empty()) wrongArguments("init");
  // Built for a database address too, but used only on the folder branches; the database branches
  // take the argument's original text.
  const fs::path dir(dirs[0]);
  const bool database = store::pg::isDatabaseUri(dirs[0]);
  // Leftovers are files, so there is nothing to sweep for a shop in a database. For a folder this
  // runs before initShop looks at what the folder already holds.
  if (!database) sweepLeftovers(dir);
  setup::NewShop shop = database ? setup::initDatabaseShop(std::string(dirs[0]), demo, platform::systemClock())
                                 : setup::initShop(dir, driveC(), demo, platform::systemClock());
  say((database ? "Магазин создан в базе данных «" + store::pg::shownUri(dirs[0]) + "»"
                : "Магазин создан в папке «" + dir.string() + "»") +
      (demo ? " и заполнен для пробы." : "."));
  // A notice, not a failure: the shop has been made by now and the exit code stays 0.
  if (!shop.keptHiddenRecountDate.empty())
    say("В скрытой папке диска C: уже есть дата пересчёта другого магазина («" + shop.keptHiddenRecountDate +
        "»); она оставлена как есть.");
  for (const setup::NewEmployee& e : shop.employees) {
    // Straight from its wiped buffer: no copy of the password is left in a string.
    std::fputs(("Пароль сотрудника «" + e.name + "»: ").c_str(), stdout);
    // Written by length, because a string_view does not promise a terminating zero, which fputs
    // would need.
    std::fwrite(e.password.view().data(), 1, e.password.view().size(), stdout);
    std::fputc('\n', stdout);
  }
  // The generated passwords live only in shop, whose SecretText members are wiped when this
  // function returns.
  say("Пароли показаны один раз: запишите их.");
  return 0;
}

// The employee commands on a shop in a database.
int runEmployeeDb(const std::vector<std::string_view>& args) {
  // Precondition: at least two arguments, the action and the address. runEmployee checks this
  // before it hands over, so both are indexed here without a test.
  const std::string_view action = args[0];
  const std::string uri(args[1]);
  if (action == "list") {
    if (args.size() != 2) wrongArguments("employee list");
    for (const std::string& name : setup::employeeNamesDb(uri)) say(name);
    return 0;
  }
  // Every action but list takes exactly a shop and a name. The count is tested before the action
  // is known, so "employee rename URI" reports wrong arguments, while "employee rename URI X" gets
  // as far as the unknown action at the end.
  if (args.size() != 3) wrongArguments("employee " + std::string(action));
  // Checked before the password prompt, so an unacceptable name is reported before anything is
  // typed. Unlike the folder variant, no field width is passed.
  std::string stored = setup::checkEmployeeName(args[2]);
  if (action == "add" || action == "passwd") {
    // Must outlive the call that receives its view(), since the view points into this buffer. It
    // is wiped when the block ends, also when the call throws.
    setup::SecretText password = setup::readNewPassword();
    if (action == "add") {
      setup::addEmployeeDb(uri, stored, password.view());
      say("Сотрудник «" + stored + "» добавлен.");
    } else {
      setup::setEmployeePasswordDb(uri, stored, password.view());
      say("Пароль сотрудника «" + stored + "» изменён.");
    }
    return 0;
  }
  if (action == "remove") {
    setup::removeEmployeeDb(uri, stored);
    say("Сотрудник «" + stored + "» удалён.");
    return 0;
  }
  throw SetupError("Неизвестное действие employee " + std::string(action) +
                   ". Справка: videoprokat-setup --help");
}

// Takes the action first, then the shop, then for most actions a name. A database address is
// passed on to runEmployeeDb with the same arguments; the rest of this function deals with a shop
// folder.
int runEmployee(const std::vector<std::string_view>& args) {
  if (args.empty()) wrongArguments("employee");
  const std::string_view action = args[0];
  // The sweep comes before any table is opened. The size test comes first in the condition,
  // because "employee list" alone has no args[1].
  if (args.size() >= 2 && !store::pg::isDatabaseUri(args[1])) sweepLeftovers(fs::path(args[1]));
  const platform::Clock& clock = platform::systemClock();
  if (args.size() >= 2 && store::pg::isDatabaseUri(args[1])) return runEmployeeDb(args);
  if (action == "list") {
    // Also guards the args[1] below: with the shop left out, args holds just the action and this
    // throws.
    if (args.size() != 2) wrongArguments("employee list");
    for (const std::string& name : setup::employeeNames(setup::shopBaseDir(fs::path(args[1])), clock)) {
      say(name);
    }
    return 0;
  }
  if (args.size() != 3) wrongArguments("employee " + std::string(action));
  // Resolved once, before any prompt, so a problem with the folder shows up before a password is
  // typed.
  const fs::path base = setup::shopBaseDir(fs::path(args[1]));
  const std::string_view name = args[2];
  if (action == "add" || action == "passwd") {
    // The name is checked before the password is asked for, not after it was typed twice.
    std::string stored = setup::checkEmployeeName(name, setup::employeeNameWidth(base, clock));
    setup::SecretText password = setup::readNewPassword();
    if (action == "add") {
      setup::addEmployee(base, stored, password.view(), clock);
      say("Сотрудник «" + stored + "» добавлен.");
    } else {
      // Prints the name setEmployeePassword answers, not the one typed: names are compared without
      // regard to letter case, so the two may differ. The same holds for remove.
      say("Пароль сотрудника «" + setup::setEmployeePassword(base, stored, password.view(), clock) + "» изменён.");
    }
    return 0;
  }
  if (action == "remove") {
    // The limit is the width of the name field in this shop's own table, not a constant, so a
    // table with another width is judged by its own.
    std::string stored = setup::checkEmployeeName(name, setup::employeeNameWidth(base, clock));
    say("Сотрудник «" + setup::removeEmployee(base, stored, clock) + "» удалён.");
    return 0;
  }
  throw SetupError("Неизвестное действие employee " + std::string(action) +
                   ". Справка: videoprokat-setup --help");
}

// Takes a single table file rather than a shop folder, so nothing is swept and no drive C: folder
// is involved.
int runDump(const std::vector<std::string_view>& args) {
  if (args.size() != 1 || args[0].empty()) wrongArguments("dump");
  const std::string note = setup::dumpCsv(fs::path(args[0]), stdout);
  // The note goes to stderr because stdout carries the CSV: with "dump X.DBF > x.csv" it reaches
  // the terminal and not the file. It is an argument to "%s", so percent signs in it are printed
  // as they are. The exit code stays 0.
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  return 0;
}

// The shop comes first, the destination second. Only the shop is swept; the destination is checked
// by setup::backupShop, which also turns the backup library's BackupError into a SetupError.
int runBackup(const std::vector<std::string_view>& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) wrongArguments("backup");
  sweepLeftovers(fs::path(args[0]));
  backup::WrittenArchive written = setup::backupShop(fs::path(args[0]), fs::path(args[1]), driveC(), platform::systemClock());
  say("Копия магазина записана в архив «" + written.path.string() + "».");
  // Old archives that the rotation dropped are named one by one, so a deletion in the destination
  // folder does not go unreported.
  for (const fs::path& old : written.removed) say("Удалён старый архив «" + old.string() + "».");
  return 0;
}

// Either side may be a folder or a database address, so both go to copyShop as typed. No sweep is
// made here, unlike in backup and restore.
int runCopy(const std::vector<std::string_view>& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) wrongArguments("copy");
  setup::CopiedShop c = setup::copyShop(args[0], args[1], driveC(), platform::systemClock());
  say("Магазин скопирован из «" + store::pg::shownUri(args[0]) + "» в «" + store::pg::shownUri(args[1]) +
      "»: кассет " + std::to_string(c.cassettes) + ", клиентов " + std::to_string(c.clients) + ", сотрудников " +
      std::to_string(c.employees) + ", дневных файлов " + std::to_string(c.dayFiles) + ".");
  return 0;
}

int runRestore(const std::vector<std::string_view>& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) wrongArguments("restore");
  // Runs before setup::restoreShop tests that the folder exists, so the sweep may be given a path
  // that is not there.
  sweepLeftovers(fs::path(args[0]));
  backup::RestoreResult restored =
      setup::restoreShop(fs::path(args[0]), fs::path(args[1]), driveC(), platform::systemClock());
  say("Магазин восстановлен из архива «" + std::string(args[1]) + "» (файлов: " + std::to_string(restored.files) + ").");
  // Empty when no archive of the earlier state was kept; the line is then left out.
  if (!restored.keptArchive.empty())
    say("Прежнее состояние магазина сохранено в архиве «" + restored.keptArchive.string() + "».");
  return 0;
}

int run(int argc, char** argv) {
  // The views point into argv, which lasts as long as the process, so the commands may pass them
  // on without copying.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // A bare call prints the help and succeeds. Words after --help are ignored, whereas --version
  // refuses them.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] == "--version") {
    if (args.size() != 1) wrongArguments("--version");
    // VP_VERSION is joined to the text by literal concatenation, so the build has to define it as
    // a quoted string.
    say("videoprokat-setup " VP_VERSION);
    return 0;
  }
  // A copy of the view, not a reference: erase shifts the elements down, and a reference would
  // then name the next argument. After it, "init shop --demo" reaches runInit as {"shop",
  // "--demo"}.
  const std::string_view command = args[0];
  args.erase(args.begin());
  if (command == "init") return runInit(args);
  if (command == "employee") return runEmployee(args);
  if (command == "copy") return runCopy(args);
  if (command == "dump") return runDump(args);
  if (command == "backup") return runBackup(args);
  if (command == "restore") return runRestore(args);
  throw SetupError("Неизвестная команда «" + std::string(command) +
                   "». Справка: videoprokat-setup --help");
}

}  // namespace

int main(int argc, char** argv) {
  int code = 1;
  try {
    code = run(argc, argv);
    // stdout is buffered, so a full disk may show only at this flush; ferror catches a write that
    // failed earlier. Without the check, "dump X.DBF > x.csv" could exit with 0 and leave a cut
    // file. Thrown inside the try, it is reported like any other failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw SetupError("Не удалось вывести результат.");
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise take it. The message
    // is a fixed literal, so no string has to be built while memory is short.
    std::fputs("Ошибка: не хватает памяти.\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    // Catches SetupError and any other standard exception from the libraries; for the latter,
    // what() is shown as it comes and need not be Russian.
    std::fprintf(stderr, "Ошибка: %s\n", e.what());
    return 1;
  }
  return code;
}
