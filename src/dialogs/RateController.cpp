// RateController: the rules of the rating prompt.
#include "dialogs/RateController.h"

#include <chrono>

#include "dialogs/RateAdapter.h"
#include "engine/Log.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

namespace dialogs {
namespace {

using persistence::Misc;
using persistence::SaveController;

// Flooring to whole days drops the time of day, and the result is the calendar day 1 to 31 alone,
// so 09:00 and 23:00 on the 14th both give 14.
unsigned DayOfMonth(Misc::DateTime t) {
    return static_cast<unsigned>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(t)).day());
}

}  // namespace

// Recomputes _checkData from the saved date and postponement count. The day count rounds down: 6
// days 23 hours is 6, so after one postponement the prompt still waits, and at 7 days 0 hours it
// may show.
void RateController::Init() {
    const Misc::DateTime last = SaveController::GetLastRateData();
    const Misc::DateTime now = Misc::LocalNow();
    const auto wholeDays = std::chrono::floor<std::chrono::days>(now - last).count();
    const int count = SaveController::GetRateCount();
    if (count <= 0) _checkData = DayOfMonth(last) != DayOfMonth(now);
    else if (count == 1) _checkData = wholeDays >= 7;
    else _checkData = wholeDays >= 14;
    engine::Log::Info(std::string("rate ") + (_checkData ? "True" : "False"));
}

// Not a plain query: it runs Init first, so _checkData is refreshed and logged on each call, and a
// stale value does not decide.
bool RateController::CheckRate(bool isWin) {
    Init();
    return !SaveController::IsRateComplete() && !isShow && _checkData && isWin &&
           SaveController::IsTutorialComplete() && SaveController::IsCompleteMissions();
}

void RateController::ShowRateWindow(bool isWin) {
    if (CheckRate(isWin)) Show();
}

// Opens the prompt without asking CheckRate; the conditions apply only on the way through
// ShowRateWindow.
void RateController::Show() {
    EnableFade(true);
    platform::AnalyticEvents::RatePromptOpened();
    ui::WindowController* windows = ui::WindowController::Instance();
    ui::UIWindow* window = nullptr;
    // A throwing GetWindow ends as a log line and a null window, so the caller carries on.
    try {
        window = windows != nullptr ? windows->GetWindow(kWindowId) : nullptr;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("RateController: ") + e.what());
    }
    if (window != nullptr) window->Show("visible:feedback");
    isShow = true;
}

// The rating is marked complete before the store is opened, so clearing isShow afterwards does not
// let CheckRate pass again.
void RateController::ShowStore() {
    SaveController::RateComplete();
    RateAdapter::OpenStoreURL();
    isShow = false;
}

}  // namespace dialogs
