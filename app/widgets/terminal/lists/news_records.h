// The news and announcement items of the terminal: the language each list is asked in, and the
// news item ({"title", "time", "source", "content"}, all texts) made of an article or an
// announcement of the service.
#pragma once

#include "base/json.h"

#include <QString>

namespace NewsRecords {

// "zh_CN" → "zh-CN", "zh_TW" → "zh-TW", the ten other supported codes as they are, else "en".
QString _newsApiLang(const QString &code);
// "" for zh_CN, "zh_tw" for zh_TW, the nine other codes as they are, else "en".
QString _announcementFieldSuffix(const QString &code);

// "MM-dd HH:mm" in the account's zone, `offsetHours` east of UTC (the service's times are UTC,
// also those written without a zone); an unparsable text unchanged; "" for an empty one.
QString articleTime(const QString &text, int offsetHours);

Json newsItemFromArticle(const Json &article, int offsetHours);
Json newsItemFromAnnouncement(const Json &announcement, const QString &suffix, int offsetHours);

// The text of one key of a news item; "" when missing.
QString field(const Json &item, const char *key);

} // namespace NewsRecords
