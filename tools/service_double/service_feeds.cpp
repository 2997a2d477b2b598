/*
 * Builds fixed announcements and news articles as JSON arrays, newest first. Each call makes a
 * fresh array and no state is kept, so equal arguments give equal answers. The two differ in how
 * they treat language: announcements carry their translations side by side for the reader to
 * choose from, while news articles are written in one language, picked by the caller, and cut to a
 * limit.
 */
#include "service_feeds.h"

namespace ServiceFeeds {

// The second entry has no "_zh_CN" fields, so a reader looking for them must fall back to "title"
// and "content", which hold the Chinese text.
Json announcements()
{
    return Json::array({
        Json{{"id", 12},
             {"title", "周末维护通知"},
             {"content", "本周六 02:00 至 04:00 (UTC) 交易服务维护，期间无法下单。"},
             {"title_zh_CN", "周末维护通知"},
             {"content_zh_CN", "本周六 02:00 至 04:00 (UTC) 交易服务维护，期间无法下单。"},
             {"title_en", "Weekend maintenance"},
             {"content_en", "Trading is unavailable on Saturday from 02:00 to 04:00 UTC."},
             {"created_at", "2026-12-15T06:00:00Z"}},
        Json{{"id", 11},
             {"title", "新增加密货币品种"},
             {"content", "现已支持更多加密货币品种的交易。"},
             {"title_en", "More crypto symbols"},
             {"content_en", "More crypto currencies can now be traded."},
             {"created_at", "2026-12-10T08:30:00Z"}},
    });
}

Json newsArticles(const QString &lang, int limit)
{
    // "zh", "zh_CN" and "zh-TW" all select Chinese, and the articles then report "zh_CN". The test
    // is case sensitive, so "ZH" gets English.
    const bool chinese = lang.startsWith(QLatin1String("zh"));
    Json all = Json::array({
        Json{{"id", 903},
             {"title", chinese ? "美元走强，欧元承压" : "Dollar firms, euro under pressure"},
             {"summary", chinese ? "美国数据好于预期。" : "US data beat expectations."},
             {"content", chinese ? "周二公布的数据好于预期，美元兑主要货币走强。"
                                 : "Tuesday's data beat expectations and the dollar rose "
                                   "against the majors."},
             {"source", "Desk"},
             {"lang", chinese ? "zh_CN" : "en"},
             {"published_at", "2026-12-16T06:45:00Z"}},
        Json{{"id", 902},
             {"title", chinese ? "黄金守住关键支撑" : "Gold holds key support"},
             {"summary", chinese ? "避险需求仍在。" : "Haven demand persists."},
             {"content", chinese ? "金价在亚洲时段守住支撑位。"
                                 : "Gold held its support level through the Asian session."},
             {"source", "Desk"},
             {"lang", chinese ? "zh_CN" : "en"},
             {"published_at", "2026-12-15T22:10:00Z"}},
        Json{{"id", 901},
             {"title", chinese ? "原油库存下降" : "Crude stocks fall"},
             {"summary", chinese ? "库存连续第三周下降。" : "A third weekly draw."},
             {"content", chinese ? "原油库存连续第三周下降，油价小幅上涨。"
                                 : "Crude stocks fell for a third week and prices edged up."},
             {"source", "Desk"},
             {"lang", chinese ? "zh_CN" : "en"},
             {"published_at", "2026-12-15T15:30:00Z"}},
    });
    // Starts as an explicit array because a default Json is null, and a limit of 0 would then
    // answer null instead of [].
    Json page = Json::array();
    // A limit of 2 keeps 903 and 902. The cast keeps the comparison signed: against an unsigned
    // size, -1 would become a huge number and let everything through.
    for (const Json &article : all)
        if (int(page.size()) < limit) page.push_back(article);
    return page;
}

} // namespace ServiceFeeds
