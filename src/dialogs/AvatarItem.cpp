// AvatarItem: a default avatar row: its picture, its select state and its
// button.
#include "dialogs/AvatarItem.h"

#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"
#include "ui/UIWidget.h"

namespace dialogs {

void AvatarItem::Start() { Bind(); }

// Both Start and SetID come here, whichever runs first. The flag keeps the second call from adding
// another listener, which would play the click and select twice per press.
void AvatarItem::Bind() {
    if (_bound) return;
    _bound = true;
    engine::GameObject& row = GetGameObject();
    _widget = row.GetComponent<ui::UIWidget>();
    if (engine::GameObject* picture = row.FindChild("Picture")) _image = picture->GetComponent<engine::Image>();
    if (!_widget || !_image) engine::Log::Error("AvatarItem on '" + row.Name() + "': no UIWidget or no image 'Picture'");
    if (auto* button = row.GetComponent<engine::Button>()) {
        const engine::Ref<AvatarItem> self(this);
        button->AddListener([self] {
            if (AvatarItem* item = self.Get()) {
                engine::SoundManager::PlayEffect("ClickDefault_1");
                item->Select();
            }
        });
    } else {
        engine::Log::Error("AvatarItem on '" + row.Name() + "': the row is not a button");
    }
}

// Binding comes first because it finds the image; on a row whose Start has not run yet the sprite
// would otherwise be lost.
void AvatarItem::SetID(int index, const std::string& sprite, std::function<void()> select) {
    Bind();
    Index = index;
    _select = std::move(select);
    if (engine::Image* image = _image.Get()) image->sprite = sprite;
}

void AvatarItem::Select() {
    // Must run before this row is marked: the callback unselects the rows of the dialog, and in
    // the reverse order it would clear the selection just made. The index is saved even when the
    // row has no widget to show it.
    if (_select) _select();
    _selected = true;
    if (ui::UIWidget* widget = _widget.Get()) widget->Show("select");
    persistence::SaveController::GetDefaultAvatarIndex(Index);
}

void AvatarItem::Unselect() {
    _selected = false;
    if (ui::UIWidget* widget = _widget.Get()) widget->Show("unselect");
}

}  // namespace dialogs
