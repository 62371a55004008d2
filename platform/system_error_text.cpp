/*
 * Turns an errno value into a short Russian phrase that the file errors put after the file name
 * and a colon, so the phrases have neither a capital nor a full stop.
 */
#include "platform/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string systemErrorText(int err) {
  switch (err) {
    case ENOSPC: return "на диске нет места";
    case EDQUOT: return "исчерпана дисковая квота";
    case EFBIG: return "файл слишком велик";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EROFS: return "диск доступен только для чтения";
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "путь проходит через файл, а не папку";
    case EISDIR: return "это папка, а не файл";
    case EIO: return "ошибка чтения или записи на диске";
    case EEXIST: return "файл уже существует";
    case EBUSY: return "файл занят";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    // strerror follows the locale, so the language here may differ from the cases above.
    default: return std::strerror(err);
  }
}

}  // namespace platform
