// Linked with every object of the OS-layer library and with the base, and nothing else: the
// link itself is the check (an OS-layer call into a layer above it stays unresolved). The
// program is built by the structure.layer_links test and never run.
int main() { return 0; }
