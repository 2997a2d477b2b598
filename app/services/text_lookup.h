// The lookup of localised texts for code without a view. The language service installs itself
// here; until then (and in tests without one) a key answers itself.
#pragma once

#include <QString>

#include <functional>

namespace TextLookup {

using Translator = std::function<QString(const QString &key)>;

void install(Translator translator);

// The text of `key` in the current language, or the key itself.
QString tt(const QString &key);

} // namespace TextLookup
