#pragma once
// The box a window shows after one of its statements failed and took the database-error path: the details are in
// the log, the box only says so. Any thread (through the UiBridge).

void showWindowDataError();
