// Program entry of QV5.
#include "shell/app.h"

int main() { return WinMain(nullptr, nullptr, "", 1); }
