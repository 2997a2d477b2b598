/*
 * Picks opposite colours for rising and falling, following `upIsRed`.
 */
#include "ui/colors.h"

#include "base/app_globals.h"

namespace Colors {

QColor rising()
{
    return upIsRed ? red : green;
}

QColor falling()
{
    return upIsRed ? green : red;
}

} // namespace Colors
