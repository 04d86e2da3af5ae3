#pragma once
// Dates and times in Czech forms whatever the locale: a process under the C
// locale of cron and systemd would otherwise say "17 Dec 2026 15:34:49".
// Pure: the moment "now" is given, so that "dnes" and "včera" are exact.

#include <QDateTime>

// "17. 12. 2026 15:34", in local time.
QString date_time_text(const QDateTime& at);

// As a table reads best: "dnes 15:34", "včera 15:34", otherwise
// date_time_text. Days are counted in local time, so "včera" crosses a month
// or a year; a day after `now`'s (a clock set back) gets the full date.
QString when_text(const QDateTime& at, const QDateTime& now);
