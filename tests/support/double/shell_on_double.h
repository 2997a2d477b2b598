// The main window for a test against the service double: shown, its services wired after the
// first frame, the quote list and the quote hub polling every second, and the window active.
#pragma once

class AppShell;
class LanguageService;
class ShellSession;
class ThemeService;

// The window, or nullptr (deleted) when it was not exposed or not wired within 10 s.
AppShell *startShellOnDouble(ShellSession &session, LanguageService &language, ThemeService &theme);
