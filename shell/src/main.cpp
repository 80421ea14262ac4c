#include "shell/src/lib/run.h"

int main() { pelmora::run(); }
