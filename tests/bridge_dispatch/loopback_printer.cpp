// The printing tests' loopback printer, built into this program too.
#include "print/loopback_printer.cpp"
