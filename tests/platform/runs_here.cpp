// Ends at once with a code no failed start gives, so a script can learn
// whether this machine runs programs of this build's architecture: where
// the loader cannot run them it fails, or hangs, without this code.
int main() { return 42; }
