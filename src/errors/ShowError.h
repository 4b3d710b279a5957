#pragma once

class ErrorException;

// Builds the report of `error`, shows it in the report window and quits the
// program afterwards when a quit was requested. Without a window to show
// (no widget application, another thread, a report already open) the report
// goes to the fallback log instead.
void ShowError(const ErrorException& error);
