/*
 * Holds one process-wide translator that install replaces and tt calls, falling back to the key
 * when its text is empty.
 */
#include "text_lookup.h"

namespace {

TextLookup::Translator &slot()
{
    static TextLookup::Translator translator;
    return translator;
}

} // namespace

namespace TextLookup {

void install(Translator translator)
{
    slot() = std::move(translator);
}

QString tt(const QString &key)
{
    if (!slot()) return key;
    const QString text = slot()(key);
    return text.isEmpty() ? key : text;
}

} // namespace TextLookup
