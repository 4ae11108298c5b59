// PublicInfo: the stored form of the public card (see the header).
#include "online/PublicInfo.h"

#include "online/RecordJson.h"

namespace online {

using namespace record_json;

// Maps the public card to and from a flat JSON object whose keys equal the field names. Reading
// takes the fields one by one and throws at the first that is missing or of the wrong kind, so a
// caller gets a complete card or none.
nlohmann::json PublicInfo::ToJson() const {
    return {{"fb_id", fb_id},           {"extra_try", extra_try},   {"Frame", Frame},
            {"useTicket", useTicket},   {"user_photo", user_photo}, {"avatar_index", avatar_index}};
}

PublicInfo PublicInfo::FromJson(const nlohmann::json& json) {
    PublicInfo info;
    info.fb_id = String(Member(json, "fb_id"), "fb_id");
    info.extra_try = Boolean(Member(json, "extra_try"), "extra_try");
    info.Frame = String(Member(json, "Frame"), "Frame");
    info.useTicket = Boolean(Member(json, "useTicket"), "useTicket");
    info.user_photo = String(Member(json, "user_photo"), "user_photo");
    // Integer also takes a whole number stored as a double, so 3.0 reads as 3 and 3.5 is refused.
    info.avatar_index = static_cast<int>(Integer(Member(json, "avatar_index"), "avatar_index"));
    return info;
}

}  // namespace online
