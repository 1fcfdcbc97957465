/*
 * Hands control to RunApplication and returns its result as the exit status.
 */
#include "app/App.h"

int main() { return app::RunApplication(); }
