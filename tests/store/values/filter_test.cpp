// Filter conditions: the language read from text, its errors, and text written back that
// reads as the same condition.
#include "store/values/filter.h"

#include <gtest/gtest.h>

#include "store/store_error.h"

namespace {

using store::CompareOp;
using store::Date;
using store::Filter;
using store::StoreError;
using store::Value;

// Text and dates are written in quotes, numbers without them and with a decimal comma. A quote
// inside text is doubled, so a value of two quotes becomes four plus the outer pair, six in all.
TEST(Value, ExpressionText) {
  EXPECT_EQ(Value::text("склад").expressionText(), "'склад'");
  EXPECT_EQ(Value::text("O'Brien").expressionText(), "'O''Brien'");
  EXPECT_EQ(Value::text("''").expressionText(), "''''''");
  EXPECT_EQ(Value::number(80).expressionText(), "80");
  EXPECT_EQ(Value::number(150.5).expressionText(), "150,5");
  EXPECT_EQ(Value::number(-0.25).expressionText(), "-0,25");
  // Written out in full because the filter language has no exponent form: "1e5" is refused as a
  // number further down.
  EXPECT_EQ(Value::number(1e20).expressionText(), "100000000000000000000");
  EXPECT_EQ(Value::integer(7).expressionText(), "7");
  EXPECT_EQ(Value::amount(store::Amount::fromUnits(1505000)).expressionText(), "150,5");
  // Values of different kinds compare equal when the number is the same: 1505000 units are 150,5.
  EXPECT_EQ(Value::amount(store::Amount::fromUnits(1505000)), Value::number(150.5));
  EXPECT_EQ(Value::date(Date{2004, 3, 1}).expressionText(), "'01.03.04'");
  EXPECT_EQ(Value().expressionText(), "''");
}

// The field name is kept as typed, so "mesto" is not changed to "Mesto". Spaces around the parts
// are skipped but those inside quotes belong to the constant. A decimal comma and a decimal point
// are both read.
TEST(Filter, Parse) {
  struct Case {
    const char* text;
    const char* field;
    CompareOp op;
    Value constant;
  } cases[] = {
      {"Mesto='склад'", "Mesto", CompareOp::Equal, Value::text("склад")},
      {"  mesto  =  'склад'  ", "mesto", CompareOp::Equal, Value::text("склад")},
      {"Brali>80", "Brali", CompareOp::Greater, Value::number(80)},
      {"Brali<80", "Brali", CompareOp::Less, Value::number(80)},
      {"Brali<>80", "Brali", CompareOp::NotEqual, Value::number(80)},
      {"CENA = 150,5", "CENA", CompareOp::Equal, Value::number(150.5)},
      {"CENA=150.5", "CENA", CompareOp::Equal, Value::number(150.5)},
      {"CENA>-2", "CENA", CompareOp::Greater, Value::number(-2)},
      {"CENA>+2,25", "CENA", CompareOp::Greater, Value::number(2.25)},
      {"NAZV_2='O''Brien'", "NAZV_2", CompareOp::Equal, Value::text("O'Brien")},
      {"N=''", "N", CompareOp::Equal, Value::text("")},
      {"N=''''", "N", CompareOp::Equal, Value::text("'")},
      {"N='a = b'", "N", CompareOp::Equal, Value::text("a = b")},
      {"N='  '", "N", CompareOp::Equal, Value::text("  ")},
  };
  for (const Case& c : cases) {
    Filter f = Filter::parse(c.text);
    EXPECT_EQ(f.field(), c.field) << c.text;
    EXPECT_EQ(f.op(), c.op) << c.text;
    EXPECT_EQ(f.constant(), c.constant) << c.text;
    // Compares conditions, not strings, since the text written back may differ from the input:
    // spaces around the operator or a decimal point need not return.
    EXPECT_EQ(Filter::parse(f.text()), f) << c.text << " -> " << f.text();
  }
  // Blank text is no error but the empty condition, which in turn is written as an empty string.
  EXPECT_TRUE(Filter::parse("").empty());
  EXPECT_TRUE(Filter::parse("   ").empty());
  EXPECT_EQ(Filter().text(), "");
}

// Only a single comparison with =, <>, < or > is accepted, and nothing may follow the constant. In
// "Mesto='a''" the last two quotes read as one quote inside the text, so the string has no end. A
// number needs digits on both sides of its separator, so "1." and ",5" fail here although
// Amount::parse takes both ",5" and "5,".
TEST(Filter, RejectsAnythingElse) {
  const char* cases[] = {
      "Mesto",          "Mesto=",           "='склад'",      "1Mesto=1",     "_a=1",
      "Mesto=='склад'", "Brali>=80",        "Brali<=80",     "Brali!=80",    "Brali=>80",
      "Mesto='склад",   "Mesto='a''",       "Mesto='a' x",   "Mesto='a''b",  "Brali=80 90",
      "Brali=8a",       "Brali=1,2,3",      "Brali=1.",      "Brali=,5",     "Brali=-",
      "Brali=1e5",      "Место='склад'",    "Me sto=1",      "Mesto=склад",  "Mesto=\"склад\"",
      "A=1 AND B=2",
  };
  for (const char* text : cases) {
    try {
      Filter::parse(text);
      // Reached only when parse returns without throwing.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const StoreError& e) {
      // The message must repeat the whole rejected text between the guillemets, unchanged.
      EXPECT_EQ(std::string(e.what()), std::string("Неверное условие фильтра: «") + text + "»");
    }
  }
}

// Values of this kind pass through text and back, so the quoting must hold for any of them: "' OR
// 'a'='a" is written as ''' OR ''a''=''a' and reads back as one constant, not as a second
// condition.
TEST(Filter, ConstantsFromUsersRoundTrip) {
  const char* typed[] = {"O'Brien", "'", "''", "' OR 'a'='a", "a'b'c", "Бар «Ёлка»", "x=1"};
  for (const char* text : typed) {
    Filter f = Filter::compare("Nazv", CompareOp::Equal, Value::text(text));
    Filter back = Filter::parse(f.text());
    EXPECT_EQ(back, f) << f.text();
    EXPECT_EQ(back.constant().asText(), text);
  }
  // The number must return as the same double, not just a near one: 0.1 + 0.2 differs from 0.3
  // only in its last digits, and 1e22 has to be written without an exponent.
  for (double n : {0.0, 80.0, 150.5, -0.0001, 123456789.125, 0.1 + 0.2, 1e22}) {
    Filter f = Filter::compare("Brali", CompareOp::Less, Value::number(n));
    EXPECT_EQ(Filter::parse(f.text()), f) << f.text();
  }
  EXPECT_EQ(Filter::compare("Brali", CompareOp::NotEqual, Value::integer(80)).text(), "Brali<>80");
  // The field name goes into the text without quotes, so compare refuses a name that could not be
  // read back, such as one with a space or an empty one.
  EXPECT_THROW(Filter::compare("Bra li", CompareOp::Equal, Value::integer(1)), StoreError);
  EXPECT_THROW(Filter::compare("", CompareOp::Equal, Value::integer(1)), StoreError);
}

}  // namespace
