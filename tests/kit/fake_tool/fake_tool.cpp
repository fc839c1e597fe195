// Placeholder; the real fake_tool arrives with the process layer.
int main() { return 0; }
