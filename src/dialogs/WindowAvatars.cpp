// WindowAvatars: the rows of default avatars, Close, Continue and the
// social login of the avatar dialog.
#include "dialogs/WindowAvatars.h"

#include "dialogs/AvatarAdapter.h"
#include "dialogs/AvatarItem.h"
#include "economy/CollectionController.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SoundManager.h"
#include "online/FacebookController.h"
#include "persistence/SaveController.h"
#include "ui/TemplateLoader.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace dialogs {
namespace {

constexpr int kAvatarColumns = 4;

}  // namespace

// Registers the rows' behaviour together with the dialog's, so that both are known before
// CreateAvatars builds a row from its template.
void WindowAvatars::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowAvatars>(); });
    builder.RegisterBehaviour(AvatarItem::kBehaviourName, [](engine::GameObject& o) { o.AddComponent<AvatarItem>(); });
}

// The listener keeps a Ref instead of a bare pointer and tests it at each click, so a click after
// the dialog is gone does nothing. A missing button is logged and skipped, and the other buttons
// still work.
void WindowAvatars::Bind(const char* id, std::function<void(WindowAvatars&)> action) {
    ui::UIWidget* widget = _uiWindow ? _uiWindow->GetWidgetById(id) : nullptr;
    engine::Button* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) {
        engine::Log::Error(std::string("WindowAvatars: no button ") + id);
        return;
    }
    const engine::Ref<WindowAvatars> self(this);
    button->AddListener([self, action = std::move(action)] {
        if (WindowAvatars* dialog = self.Get()) action(*dialog);
    });
}

// Runs its body once. Repeating it would add a second listener to each button and a second
// avatar-loaded subscription, whose token would replace the first, leaving OnDestroy unable to
// remove both.
void WindowAvatars::Init() {
    if (_bound) return;
    _bound = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    WindowBase::Init();
    if (_uiWindow.Get() == nullptr) return;
    Bind("Button:avatars:Close", [](WindowAvatars& d) { d.ExitAction(); });
    Bind("Button:avatars:continue", [](WindowAvatars& d) { d.ExitAction(); });
    Bind("Button:Settings:Auth", [](WindowAvatars& d) { d.SocialLogin(); });
    // The token is kept for OnDestroy. The callback goes through a Ref for the same reason as the
    // button listeners do.
    _loadAvatarToken = AvatarAdapter::SubscribeLoadAvatar([self = engine::Ref<WindowAvatars>(this)] {
        if (WindowAvatars* dialog = self.Get()) dialog->CheckLoadFB();
    });
    CreateAvatars();
}

// Only starts the login. The dialog is closed later by CheckLoadFB, when the avatar-loaded
// notification arrives.
void WindowAvatars::SocialLogin() {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    if (online::FacebookController* social = online::FacebookController::Instance()) social->LogInFacebook();
}

// Builds the rows once and then applies the saved choice. When the window, container, row template
// or collections are missing it returns with currentAvatars still empty, so a later call would try
// again.
void WindowAvatars::CreateAvatars() {
    if (!currentAvatars.empty()) return;
    const ui::WindowController* windows = ui::WindowController::Instance();
    if (_uiWindow.Get() == nullptr || windows == nullptr) return;
    ui::UIWidget* items = _uiWindow->GetWidgetById("Root:Avatars:Items");
    if (items == nullptr) {
        engine::Log::Error("WindowAvatars: no container Root:Avatars:Items");
        return;
    }
    root = &items->GetGameObject();
    const ui::TemplatePtr row = ui::TemplateLoader::LoadOrLog(engine::Application::AssetsPath() / "templates" / kRowTemplate);
    const economy::CollectionController* collections = economy::CollectionController::Instance();
    if (!row || collections == nullptr) return;
    const int count = collections->GetDefaultIconsCount();
    const engine::Ref<WindowAvatars> self(this);
    for (int i = 0; i < count; ++i) {
        engine::GameObject& object = ui::WindowController::Instance()->Builder().Instantiate(*row, root.Get());
        // A grid of four columns from the container's top left.
        if (auto* rect = engine::RectTransform::Of(object)) {
            const engine::Vector2 cell = rect->sizeDelta;
            rect->anchoredPosition = {cell.x * (static_cast<float>(i % kAvatarColumns) + 0.5f),
                                      -cell.y * (static_cast<float>(i / kAvatarColumns) + 0.5f)};
        }
        AvatarItem* item = object.GetComponent<AvatarItem>();
        // A row template that does not list the behaviour still works, as the component is added
        // here.
        if (item == nullptr) item = &object.AddComponent<AvatarItem>();
        // The row gets its index, its avatar and a callback that clears the whole list, so it
        // needs no knowledge of its neighbours.
        item->SetID(i, collections->GetDefaultAvatarsByIndex(i), [self] {
            if (WindowAvatars* dialog = self.Get()) dialog->UnselectAll();
        });
        // One entry is added per pass, so the position in currentAvatars equals the avatar's
        // index. The selection below relies on that.
        currentAvatars.emplace_back(item);
    }
    // The saved choice stays chosen (a new player's is the first avatar).
    int saved = persistence::SaveController::GetDefaultAvatarIndex();
    // A saved index outside the list falls back to 0: with 8 avatars, -1 and 8 both select the
    // first. With no avatars it is 0 as well, which is why the selection further down tests count.
    if (saved < 0 || saved >= count) saved = 0;
    // The saved row is left out here and selected last, after the others have been cleared.
    for (int i = 0; i < count; ++i)
        if (AvatarItem* item = currentAvatars[static_cast<std::size_t>(i)].Get(); item != nullptr && i != saved)
            item->Unselect();
    if (count > 0)
        if (AvatarItem* item = currentAvatars[static_cast<std::size_t>(saved)].Get()) item->Select();
}

// Clears the chosen row too, so no row is selected until Select is called on one. Rows whose
// object is gone are skipped.
void WindowAvatars::UnselectAll() {
    for (const engine::Ref<AvatarItem>& row : currentAvatars)
        if (AvatarItem* item = row.Get()) item->Unselect();
}

// Runs at each avatar-loaded notification, including those that arrive while the dialog is closed.
// Without the IsActivateWindow test such a notification would run the exit action on a window that
// is not open, and without the login test an avatar loaded for a player who is not logged in would
// close the dialog.
void WindowAvatars::CheckLoadFB() {
    const online::FacebookController* social = online::FacebookController::Instance();
    if (social == nullptr || !social->IsLoggedIn()) return;
    if (_uiWindow.Get() != nullptr && _uiWindow->IsActivateWindow()) ExitAction();
}

// The avatar-loaded subscription lives as long as the dialog (it is kept
// for later openings), so a login closes the dialog at every opening.
void WindowAvatars::ExitAction() { WindowBase::ExitAction(); }

// Ends the subscription made in Init, so the adapter does not collect callbacks of destroyed
// dialogs.
void WindowAvatars::OnDestroy() { AvatarAdapter::UnsubscribeLoadAvatar(_loadAvatarToken); }

}  // namespace dialogs
