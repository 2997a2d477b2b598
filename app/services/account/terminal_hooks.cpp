#include "services/account/terminal_hooks.h"

OwnedSlot<QuoteListener> &quoteListener()
{
    static OwnedSlot<QuoteListener> slot;
    return slot;
}

OwnedSlot<TerminalCloseHook> &terminalCloseHook()
{
    static OwnedSlot<TerminalCloseHook> slot;
    return slot;
}
