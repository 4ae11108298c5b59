// TimestampRecord: the probe's two stored forms (see the header).
#include "online/TimestampRecord.h"

#include "cloud/client/DatabaseReference.h"
#include "online/RecordJson.h"

namespace online {

nlohmann::json TimestampRecord::WriteForm(std::int64_t date) {
    // The two fields differ in unit: "date" holds seconds, while "created" comes back in
    // milliseconds.
    return {{"date", date}, {"created", cloud::client::DatabaseReference::ServerTimestamp()}};
}

TimestampRecord TimestampRecord::FromJson(const nlohmann::json& json) {
    using namespace record_json;
    TimestampRecord record;
    // A throw from either read leaves the caller with no record, never a half-filled one.
    record.date = Integer(Member(json, "date"), "date");
    record.created = Integer(Member(json, "created"), "created");
    return record;
}

}  // namespace online
