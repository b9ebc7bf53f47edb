#include "core/commands/accelerator.h"

#include <gtest/gtest.h>

#include "core/case_label.h"

namespace noctavo {
namespace {

struct ValidCase {
    const char* text;
    Accelerator expected;
};
// The shortcut text names the case in the test list.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << ::noctavo::testing::case_label(c.text); }

Accelerator acc(bool control, bool alt, bool shift, bool super, const char* key) {
    return Accelerator{control, alt, shift, super, key};
}

class AcceleratorValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(AcceleratorValid, Parses) {
    const auto parsed = parse_accelerator(GetParam().text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Grammar, AcceleratorValid,
                         ::testing::Values(ValidCase{"CommandOrControl+Alt+D", acc(true, true, false, false, "D")},
                                           ValidCase{"CmdOrCtrl+Shift+K", acc(true, false, true, false, "K")},
                                           ValidCase{"Control+Option+7", acc(true, true, false, false, "7")},
                                           ValidCase{"Ctrl+0", acc(true, false, false, false, "0")},
                                           ValidCase{"Command+L", acc(false, false, false, true, "L")},
                                           ValidCase{"Cmd+Meta+Super+Space", acc(false, false, false, true, "Space")},
                                           ValidCase{"F8", acc(false, false, false, false, "F8")},
                                           ValidCase{"Shift+F24", acc(false, false, true, false, "F24")},
                                           ValidCase{"Alt+F1", acc(false, true, false, false, "F1")},
                                           ValidCase{"Super+PageDown", acc(false, false, false, true, "PageDown")},
                                           ValidCase{"Ctrl+Backspace", acc(true, false, false, false, "Backspace")},
                                           ValidCase{"Ctrl+Alt+Delete", acc(true, true, false, false, "Delete")},
                                           ValidCase{"Alt+Enter", acc(false, true, false, false, "Enter")},
                                           ValidCase{"Ctrl+Left", acc(true, false, false, false, "Left")},
                                           // Letter case does not matter, for modifiers or keys.
                                           ValidCase{"commandorcontrol+ALT+d", acc(true, true, false, false, "D")},
                                           ValidCase{"CTRL+shift+pageup", acc(true, false, true, false, "PageUp")},
                                           ValidCase{"ctrl+f12", acc(true, false, false, false, "F12")},
                                           // Order, repeats and blanks around parts.
                                           ValidCase{"D+Alt+Ctrl", acc(true, true, false, false, "D")},
                                           ValidCase{"Ctrl+Control+Tab", acc(true, false, false, false, "Tab")},
                                           ValidCase{" Ctrl + Alt + Home ", acc(true, true, false, false, "Home")}));

struct InvalidCase {
    const char* text;
    const char* error;
};
void PrintTo(const InvalidCase& c, std::ostream* os) { *os << ::noctavo::testing::case_label(c.text); }

class AcceleratorInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(AcceleratorInvalid, FailsWithItsText) {
    const auto parsed = parse_accelerator(GetParam().text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, AcceleratorInvalid,
    ::testing::Values(
        InvalidCase{"", "the shortcut is empty"}, InvalidCase{"  ", "the shortcut is empty"},
        InvalidCase{"Ctrl+Foo", "the shortcut \"Ctrl+Foo\" has an unknown part \"Foo\""},
        InvalidCase{"Hyper+D", "the shortcut \"Hyper+D\" has an unknown part \"Hyper\""},
        InvalidCase{"Ctrl+F25", "the shortcut \"Ctrl+F25\" has an unknown part \"F25\""},
        InvalidCase{"Ctrl+F0", "the shortcut \"Ctrl+F0\" has an unknown part \"F0\""},
        InvalidCase{"Ctrl+F01", "the shortcut \"Ctrl+F01\" has an unknown part \"F01\""},
        InvalidCase{"Ctrl+Escape", "the shortcut \"Ctrl+Escape\" has an unknown part \"Escape\""},
        InvalidCase{"Ctrl+Plus", "the shortcut \"Ctrl+Plus\" has an unknown part \"Plus\""},
        InvalidCase{"Ctrl+;", "the shortcut \"Ctrl+;\" has an unknown part \";\""},
        InvalidCase{"Ctrl+\xC3\xA9", "the shortcut \"Ctrl+\xC3\xA9\" has an unknown part \"\xC3\xA9\""},
        InvalidCase{"Ctrl+Alt", "the shortcut \"Ctrl+Alt\" has no key, only modifiers"},
        InvalidCase{"Shift", "the shortcut \"Shift\" has no key, only modifiers"},
        InvalidCase{"Ctrl+A+B",
                    "the shortcut \"Ctrl+A+B\" has two keys, \"A\" and \"B\"; it takes one key with its modifiers"},
        InvalidCase{"F1+f2",
                    "the shortcut \"F1+f2\" has two keys, \"F1\" and \"f2\"; it takes one key with its modifiers"},
        InvalidCase{"Ctrl++D", "the shortcut \"Ctrl++D\" has an empty part"},
        InvalidCase{"Ctrl+D+", "the shortcut \"Ctrl+D+\" has an empty part"},
        InvalidCase{"+D", "the shortcut \"+D\" has an empty part"}));

}  // namespace
}  // namespace noctavo
