// WindowAvatars: the avatar dialog ("Window:Avatars").
//
// Lets the player pick the default avatar the quiz seats show while no
// social picture is there: one row (AvatarItem, template "AvatarItem.json")
// per default avatar of economy::CollectionController, built once at the
// dialog's first start under "Root:Avatars:Items"; the row of the saved
// index is selected. Close and Continue (and the back key) close it; the
// Auth button starts the social login, and once a login has brought a
// picture (the avatar-loaded hook, AvatarAdapter) the dialog closes by
// itself. Opened by the settings window's avatar button; a match requested
// while it is open waits for it to close (GameController). Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace dialogs {

class AvatarItem;

class WindowAvatars : public ui::WindowBase {
public:
    static constexpr const char* kBehaviourName = "WindowAvatars";
    static constexpr const char* kWindowId = "Window:Avatars";
    static constexpr const char* kRowTemplate = "AvatarItem.json";

    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void ExitAction() override;

    void CreateAvatars();
    void UnselectAll();
    void CheckLoadFB();

    [[nodiscard]] const std::vector<engine::Ref<AvatarItem>>& Rows() const { return currentAvatars; }

protected:
    void OnDestroy() override;

private:
    void Bind(const char* id, std::function<void(WindowAvatars&)> action);
    void SocialLogin();

    engine::Ref<engine::GameObject> root;
    std::vector<engine::Ref<AvatarItem>> currentAvatars;
    int _loadAvatarToken = 0;
    bool _bound = false;
};

}  // namespace dialogs
