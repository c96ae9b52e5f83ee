// bench_empty_program.exe: a program that does nothing, built as the project's programs are
// (static runtime, large-address-aware). What it costs from CreateProcess to its end is what one
// more process costs under the system: the floor of the worker process.
int main() { return 0; }
