/*
 * Checks how a key press becomes a browser action and how the find bar numbers its matches.
 * shortcut_keyval picks the keyval to match when the layout is not Latin, and browser_key maps a
 * keyval with its modifiers to a BrowserKey, or to nullopt when the press is no shortcut.
 * MatchPosition keeps the selected match and the total, and writes the label from them. All of it
 * works on plain values, so no window or display is needed.
 */
#include "host/gtk_webkitgtk/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/gtk_webkitgtk/find_bar.hpp"

namespace plenora::host::gtk {
namespace {

constexpr guint kCtrl = GDK_CONTROL_MASK;
constexpr guint kShift = GDK_SHIFT_MASK;
constexpr guint kAlt = GDK_MOD1_MASK;
// These bits are set in every press while the locks are on, so they must not count as modifiers;
// otherwise shortcuts would stop working with Num Lock on.
constexpr guint kLocks = GDK_LOCK_MASK | GDK_MOD2_MASK;  // Caps Lock, Num Lock

struct KeyCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    guint keyval;
    guint state;
    // Here nullopt can also mean that the press is left to the page's script, not just that it is
    // no shortcut.
    std::optional<BrowserKey> with_page_script;
    std::optional<BrowserKey> without_page_script;
};

// GoogleTest finds this through the argument's namespace and then prints the row's name instead of
// the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class BrowserKeyTable : public ::testing::TestWithParam<KeyCase> {};

// Each row is asked twice with the same press, so a difference between the two answers can come
// only from who takes the history keys.
TEST_P(BrowserKeyTable, MapsThePressToItsKey) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(browser_key(c.keyval, c.state, HistoryKeys::TakenByPageScript), c.with_page_script);
    EXPECT_EQ(browser_key(c.keyval, c.state, HistoryKeys::TakenByBackend), c.without_page_script);
}

constexpr auto kFind = BrowserKey::Find, kNext = BrowserKey::FindNext,
               kPrevious = BrowserKey::FindPrevious, kClose = BrowserKey::CloseFind,
               kPrint = BrowserKey::Print, kReload = BrowserKey::Reload, kBack = BrowserKey::Back,
               kForward = BrowserKey::Forward;

// Caps Lock sends the upper-case keyval without the Shift bit. GDK_KEY_F with Ctrl and the locks
// is therefore still Find, while the same keyval with Ctrl and Shift is no key: Shift is read from
// the state, not from the case of the letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserKeyTable,
    ::testing::Values(
        KeyCase{"CtrlF", GDK_KEY_f, kCtrl, kFind, kFind},
        KeyCase{"CtrlFWithCapsAndNumLock", GDK_KEY_F, kCtrl | kLocks, kFind, kFind},
        KeyCase{"CtrlShiftFIsNoKey", GDK_KEY_F, kCtrl | kShift, std::nullopt, std::nullopt},
        KeyCase{"CtrlAltFIsNoKey", GDK_KEY_f, kCtrl | kAlt, std::nullopt, std::nullopt},
        KeyCase{"PlainFIsNoKey", GDK_KEY_f, 0, std::nullopt, std::nullopt},
        KeyCase{"F3", GDK_KEY_F3, 0, kNext, kNext},
        KeyCase{"ShiftF3", GDK_KEY_F3, kShift, kPrevious, kPrevious},
        KeyCase{"CtrlG", GDK_KEY_g, kCtrl, kNext, kNext},
        KeyCase{"CtrlShiftG", GDK_KEY_G, kCtrl | kShift, kPrevious, kPrevious},
        KeyCase{"Escape", GDK_KEY_Escape, 0, kClose, kClose},
        KeyCase{"ShiftEscapeIsNoKey", GDK_KEY_Escape, kShift, std::nullopt, std::nullopt},
        KeyCase{"CtrlP", GDK_KEY_p, kCtrl, kPrint, kPrint},
        KeyCase{"F5", GDK_KEY_F5, 0, kReload, kReload},
        KeyCase{"CtrlF5IsNoKey", GDK_KEY_F5, kCtrl, std::nullopt, std::nullopt},
        // The main window's page script takes these three; pop-ups have none.
        KeyCase{"CtrlR", GDK_KEY_r, kCtrl, std::nullopt, kReload},
        KeyCase{"CtrlRWithCapsLock", GDK_KEY_R, kCtrl | GDK_LOCK_MASK, std::nullopt, kReload},
        KeyCase{"CtrlShiftRIsNoKey", GDK_KEY_R, kCtrl | kShift, std::nullopt, std::nullopt},
        KeyCase{"AltLeft", GDK_KEY_Left, kAlt, std::nullopt, kBack},
        KeyCase{"AltRight", GDK_KEY_Right, kAlt, std::nullopt, kForward},
        KeyCase{"PlainLeftIsNoKey", GDK_KEY_Left, 0, std::nullopt, std::nullopt},
        // No zoom and no developer tools keys.
        KeyCase{"CtrlPlusIsNoKey", GDK_KEY_plus, kCtrl, std::nullopt, std::nullopt},
        KeyCase{"CtrlMinusIsNoKey", GDK_KEY_minus, kCtrl, std::nullopt, std::nullopt},
        KeyCase{"F12IsNoKey", GDK_KEY_F12, 0, std::nullopt, std::nullopt},
        KeyCase{"CtrlShiftIIsNoKey", GDK_KEY_I, kCtrl | kShift, std::nullopt, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShortcutKeyval, ANonLatinLetterIsMatchedOnTheLatinLetterOfItsKey) {
    // The list holds what the same physical key gives in each installed layout.
    const std::vector<guint> russian_and_us = {GDK_KEY_Cyrillic_a, GDK_KEY_f};
    EXPECT_EQ(shortcut_keyval(GDK_KEY_Cyrillic_a, russian_and_us), GDK_KEY_f);
    // The upper-case letter is not in the list, yet the answer is still the lower-case f, so the
    // list is not searched for the pressed keyval.
    EXPECT_EQ(shortcut_keyval(GDK_KEY_Cyrillic_A, russian_and_us), GDK_KEY_f);  // with Shift
    const std::vector<guint> greek_and_us = {GDK_KEY_Greek_phi, GDK_KEY_f};
    EXPECT_EQ(shortcut_keyval(GDK_KEY_Greek_phi, greek_and_us), GDK_KEY_f);
    // Without a Latin layout the key stays what it is.
    EXPECT_EQ(shortcut_keyval(GDK_KEY_Cyrillic_a, std::vector<guint>{GDK_KEY_Cyrillic_a}),
              GDK_KEY_Cyrillic_a);
    // A Latin letter is never taken for another: Ctrl+Z on a German keyboard stays Z.
    const std::vector<guint> german_and_us = {GDK_KEY_z, GDK_KEY_y};
    EXPECT_EQ(shortcut_keyval(GDK_KEY_z, german_and_us), GDK_KEY_z);
    // A function key is no letter of any alphabet and passes through unchanged.
    EXPECT_EQ(shortcut_keyval(GDK_KEY_F5, std::vector<guint>{GDK_KEY_F5}), GDK_KEY_F5);
}

TEST(MatchPosition, FollowsTheSelectedMatchAndWrapsBothWays) {
    MatchPosition position;
    position.first();
    // The total and the first match can arrive in either order; the second object below takes them
    // the other way round.
    position.counted(3);  // the count may come after the first match
    EXPECT_EQ(position.label(), "1 of 3");
    position.back();
    EXPECT_EQ(position.label(), "3 of 3");
    position.forward();
    EXPECT_EQ(position.label(), "1 of 3");
    // Two steps from 1 reach 3, the last match, without wrapping.
    position.forward();
    position.forward();
    EXPECT_EQ(position.label(), "3 of 3");
    // The page changed under the search: fewer matches than the one selected.
    position.counted(2);
    // Position 3 no longer exists among two matches, so it is pulled back to the last one.
    EXPECT_EQ(position.label(), "2 of 2");
    // With nothing to select the position drops to 0 as well, rather than staying at 1 of 0.
    position.counted(0);
    EXPECT_EQ(position.label(), "0 of 0");

    MatchPosition many;
    many.counted(G_MAXUINT);  // more than the engine was asked to count
    many.first();
    // The largest guint stands for too many to count, so the label shows the limit with a plus
    // sign and not the number itself.
    EXPECT_EQ(many.label(), "1 of 1000+");
}

}  // namespace
}  // namespace plenora::host::gtk
