// What the publisher says to the operator, in both languages: the front end shows it as a line.
#pragma once

#include "engine/language.h"

namespace kestrel::publish {

inline constexpr BenchText TEXT_RECORDS_KEPT = {"기록은 전달할 때까지 보관합니다: {}",
                                                "records are kept for delivery: {}"};
inline constexpr BenchText TEXT_BROKER_BACK = {"브로커 {}에 다시 연결되어 보관한 기록을 전달합니다",
                                               "the broker {} is reached again; the records kept "
                                               "are being delivered"};
inline constexpr BenchText TEXT_MARK_NOT_WRITTEN = {
    "전달 표시를 쓸 수 없어, 다음 시작에 기록을 다시 보냅니다: {}",
    "the delivered mark cannot be written, so the next start sends records again: {}"};
// The closing summary's part: how many records wait in the outbox for the next start.
inline constexpr BenchText TEXT_RECORDS_WAITING = {"전달되지 않은 기록 {}개가 {}에 남아 있습니다",
                                                   "{} records wait in {} for delivery"};

}  // namespace kestrel::publish
