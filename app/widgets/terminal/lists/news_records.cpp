/*
 * Reads the service's maps as texts and builds from them the items that the rows and the detail
 * dialog show. Both builders read through textOf, where a missing key, a null or a map that is no
 * object gives an empty text, and an empty text is what sends them on to the next key. The
 * language functions turn the app's code into the form that a request or a field name needs.
 */
#include "widgets/terminal/lists/news_records.h"

#include "widgets/terminal/records/terminal_records.h"

namespace NewsRecords {

namespace {

const QStringList &sameCodes()
{
    static const QStringList codes{"en", "ja", "ko", "ar", "pt", "es", "th", "vi", "id", "ms"};
    return codes;
}

QString textOf(const Json &map, const std::string &key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? QString() : JsonText::textOf(*it);
}

QString firstOf(const Json &map, const char *first, const char *second)
{
    const QString text = textOf(map, first);
    return text.isEmpty() ? textOf(map, second) : text;
}

} // namespace

QString _newsApiLang(const QString &code)
{
    if (code == QLatin1String("zh_CN"))
        return QStringLiteral("zh-CN");
    if (code == QLatin1String("zh_TW"))
        return QStringLiteral("zh-TW");
    return sameCodes().contains(code) ? code : QStringLiteral("en");
}

QString _announcementFieldSuffix(const QString &code)
{
    // An empty suffix makes newsItemFromAnnouncement start with the bare field name.
    if (code == QLatin1String("zh_CN"))
        return {};
    if (code == QLatin1String("zh_TW"))
        return QStringLiteral("zh_tw");
    return sameCodes().contains(code) ? code : QStringLiteral("en");
}

QString articleTime(const QString &text, int offsetHours)
{
    if (text.isEmpty())
        return {};
    return shownServiceTime(text, offsetHours, QStringLiteral("MM-dd HH:mm")).value_or(text);
}

Json newsItemFromArticle(const Json &article, int offsetHours)
{
    return Json{{"title", JsonText::toStd(textOf(article, "title"))},
                {"time", JsonText::toStd(
                             articleTime(firstOf(article, "published_at", "time"), offsetHours))},
                {"source", JsonText::toStd(textOf(article, "source"))},
                {"content", JsonText::toStd(firstOf(article, "content", "summary"))}};
}

Json newsItemFromAnnouncement(const Json &announcement, const QString &suffix, int offsetHours)
{
    // For the suffix "ja", "title" is looked for as title_ja, then title, then title_en; the first
    // text that is not empty wins.
    const auto pick = [&](const std::string &name) {
        if (!suffix.isEmpty()) {
            const QString own = textOf(announcement, name + '_' + JsonText::toStd(suffix));
            if (!own.isEmpty())
                return own;
        }
        const QString plain = textOf(announcement, name);
        return plain.isEmpty() ? textOf(announcement, name + "_en") : plain;
    };
    // Unlike articleTime, a time that cannot be parsed becomes empty here instead of being shown
    // as it came.
    const std::optional<QString> time = shownServiceTime(
        textOf(announcement, "created_at"), offsetHours, QStringLiteral("MM-dd HH:mm"));
    return Json{{"title", JsonText::toStd(pick("title"))},
                {"time", JsonText::toStd(time.value_or(QString()))},
                {"source", "PIMO"},
                {"content", JsonText::toStd(pick("content"))}};
}

QString field(const Json &item, const char *key)
{
    return textOf(item, key);
}

} // namespace NewsRecords
