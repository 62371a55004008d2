// The counter program of the video rental shop. The shop is the folder named on the command
// line, else the program file's folder when a Base/ is there (a copy run from the shop), else
// the folder it is started in (the installed program).
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "app/icon.h"
#include "app/program.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/places.h"
#include "ui/look.h"
#include "ui/qt_dialogs.h"
#include "ui/translations.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "videoprokat — программа кассы видеопроката.\n"
    "\n"
    "  videoprokat [ПАПКА]   открыть магазин в папке ПАПКА\n"
    "  videoprokat --help    эта справка\n"
    "  videoprokat --version версия программы\n"
    "\n"
    "Без ПАПКИ магазин — папка файла программы, если в ней есть папка Base (копия\n"
    "программы в папке магазина), иначе папка, в которой программу запустили.\n"
    "Магазин создаёт команда videoprokat-setup init ПАПКА.\n";

// Answers --help and --version, which need no screen; true when the program is to end.
bool answeredWithoutWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (arg == "--version") {
      std::fputs("videoprokat " VP_VERSION "\n", stdout);
      return true;
    }
  }
  return false;
}

// The shop folder from what is left of the command line once Qt took its own options, or an
// empty path after a refusal on stderr.
fs::path shopFolder(const QStringList& args) {
  std::error_code ec;
  if (args.size() > 2 || (args.size() == 2 && args[1].startsWith(QLatin1Char('-')))) {
    std::fputs("Ошибка: неверные аргументы. Справка: videoprokat --help\n", stderr);
    return {};
  }
  if (args.size() == 2) {
    const fs::path dir(args[1].toStdString());
    if (!fs::is_directory(dir, ec)) {
      std::fprintf(stderr, "Ошибка: нет папки магазина «%s».\n", args[1].toStdString().c_str());
      return {};
    }
    return fs::absolute(dir, ec);
  }
  fs::path program = platform::programDir();
  if (!platform::findNoCase(program, "Base").empty()) return program;
  fs::path here = fs::current_path(ec);
  return ec ? program : here;
}

}  // namespace

int main(int argc, char** argv) {
  if (answeredWithoutWindow(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;

  QApplication application(argc, argv);
  const fs::path shop = shopFolder(QApplication::arguments());
  if (shop.empty()) return 1;
  QApplication::setApplicationName(QStringLiteral("Видеопрокат"));
  QApplication::setApplicationVersion(QStringLiteral(VP_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("ru.videoprokat.videoprokat"));
  QApplication::setWindowIcon(app::programIcon());
  ui::installLook();
  ui::loadQtTranslations(application);

  ui::QtDialogs dialogs;
  return app::run(shop::Services{platform::systemClock(), dialogs, shop, platform::driveCRoot()});
}
