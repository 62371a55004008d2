// Acting on a modal window while it runs its own event loop: the test schedules what to do,
// then starts the code that shows the window.
#pragma once

#include <functional>

class QWidget;

namespace test {

// Runs `act` once, with the window, as soon as a modal window other than the one active now
// is up. Gives up after `timeoutMs` (the test then fails on what the window left undone).
void whenModal(std::function<void(QWidget*)> act, int timeoutMs = 5000);

// True while `act` scheduled by whenModal has not run yet.
bool modalPending();

}  // namespace test

class QString;
namespace test {
// Types text into a widget key by key, as a keyboard with Russian letters would (QTest's own
// keyClicks knows only ASCII).
void typeText(QWidget* widget, const QString& text);
}  // namespace test
