// PicturesController: which question illustrations exist (single instance).
//
// The illustrations are the art group "questions": one picture per id of
// the picture catalogue (assets/questions/pictures.json, read once on first
// use). A question names its illustration by ImageID, which authors write
// with blanks now and then ("city 12"): the key is the id with every blank
// removed. An id without an illustration shows none. The quiz screen asks
// here before it draws a question's picture (the view, its caption and its
// right / wrong effects are the screen's). Main thread.
#pragma once

#include <set>
#include <string>

#include "core/Singleton.h"

namespace dialogs {

class PicturesController : public core::Singleton<PicturesController> {
public:
    // Reads the catalogue (once; a missing or broken file is logged and
    // leaves no illustrations).
    void Init();
    // The picture name of an image id: the id without blanks.
    [[nodiscard]] static std::string Key(const std::string& imageId);
    // The illustration's picture name, or empty when there is none.
    [[nodiscard]] std::string PictureFor(const std::string& imageId);

private:
    std::set<std::string> _datas;
    bool _init = false;
};

}  // namespace dialogs
