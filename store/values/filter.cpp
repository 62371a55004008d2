// The filter language of one comparison, read from text and written back to it.
#include "store/values/filter.h"

#include <charconv>

#include "store/store_error.h"

namespace store {
namespace {

// Reads a condition made of a field name, an operator and a constant into a Filter, and writes it
// back as text. Filter::parse drives a Reader from left to right; its steps share one position, so
// they must be called in the order of the grammar. Bad input ends in a StoreError quoting the
// whole expression, and no half-filled Filter is returned. Filter::compare builds the same object
// from ready parts and checks only the field name.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isFieldName(std::string_view name) {
  if (name.empty() || !isLetter(name[0])) return false;
  for (char c : name)
    if (!isLetter(c) && !isDigit(c) && c != '_') return false;
  return true;
}

const char* opText(CompareOp op) {
  switch (op) {
    case CompareOp::Equal: return "=";
    case CompareOp::NotEqual: return "<>";
    case CompareOp::Greater: return ">";
    case CompareOp::Less: return "<";
  }
  return "=";
}

class Reader {
 public:
  explicit Reader(std::string_view expression) : text_(expression) {}

  [[noreturn]] void fail() const {
    throw StoreError("Неверное условие фильтра: «" + std::string(text_) + "»");
  }
  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= text_.size(); }
  // The NUL given at the end matches no letter, digit or sign, so the scanning loops stop there
  // without a bounds test of their own.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  std::string field() {
    size_t start = pos_;
    if (!isLetter(peek())) fail();
    while (isLetter(peek()) || isDigit(peek()) || peek() == '_') ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  CompareOp op() {
    char c = peek();
    if (c == '=') return ++pos_, CompareOp::Equal;
    if (c == '>') return ++pos_, CompareOp::Greater;
    if (c == '<') {
      ++pos_;
      // The two signs must touch: "< >" is read as Less, and the constant then fails on the ">".
      if (peek() == '>') return ++pos_, CompareOp::NotEqual;
      return CompareOp::Less;
    }
    fail();
  }

  Value constant() {
    if (peek() == '\'') return quoted();
    return number();
  }

 private:
  Value quoted() {
    std::string out;
    ++pos_;
    for (;;) {
      if (atEnd()) fail();
      char c = text_[pos_++];
      if (c == '\'') {
        // A quote followed by another stands for one quote inside the text, so 'it''s' gives it's;
        // a single one closes the constant.
        if (peek() != '\'') return Value::text(std::move(out));
        ++pos_;
      }
      out += c;
    }
  }

  Value number() {
    std::string digits;
    if (peek() == '+' || peek() == '-') digits += text_[pos_++];
    size_t intStart = pos_;
    while (isDigit(peek())) digits += text_[pos_++];
    if (pos_ == intStart) fail();
    if (peek() == '.' || peek() == ',') {
      ++pos_;
      // Point and comma both become a point, the only decimal sign from_chars reads. Digits are
      // required on both sides, so "5." and ".5" fail.
      digits += '.';
      size_t fracStart = pos_;
      while (isDigit(peek())) digits += text_[pos_++];
      if (pos_ == fracStart) fail();
    }
    const char* first = digits.data();
    // from_chars accepts a leading minus but not a plus.
    if (*first == '+') ++first;
    double value = 0;
    auto [end, ec] = std::from_chars(first, digits.data() + digits.size(), value);
    // This also refuses a number too large for a double.
    if (ec != std::errc() || end != digits.data() + digits.size()) fail();
    return Value::number(value);
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

Filter Filter::parse(std::string_view expression) {
  Reader in(expression);
  in.skipBlanks();
  // Must come before field(), which fails on an empty rest.
  if (in.atEnd()) return Filter();  // no condition
  Filter f;
  f.field_ = in.field();
  in.skipBlanks();
  f.op_ = in.op();
  in.skipBlanks();
  f.constant_ = in.constant();
  in.skipBlanks();
  // Anything left after the constant, as in "a=1 b", rejects the whole expression.
  if (!in.atEnd()) in.fail();
  return f;
}

Filter Filter::compare(std::string field, CompareOp op, Value constant) {
  // The same name rule as Reader::field, so the name can be read back from text().
  if (!isFieldName(field))
    throw StoreError("Неверное имя поля в условии фильтра: «" + field + "»");
  Filter f;
  f.field_ = std::move(field);
  f.op_ = op;
  f.constant_ = std::move(constant);
  return f;
}

std::string Filter::text() const {
  if (empty()) return {};
  return field_ + opText(op_) + constant_.expressionText();
}

}  // namespace store
