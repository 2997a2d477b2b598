// The service's announcements and news articles, as fixed texts.
#pragma once

#include "base/json.h"

#include <QString>

namespace ServiceFeeds {

// Announcement maps: id, title, content (also with the suffixes "_zh_CN" and "_en"), created_at.
Json announcements();

// At most `limit` article maps (title, summary, content, source, published_at), in `lang` where
// the double has a text for it and in English otherwise, newest first.
Json newsArticles(const QString &lang, int limit);

} // namespace ServiceFeeds
