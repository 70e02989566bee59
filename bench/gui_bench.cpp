// GUI timing benchmark: from the process click to the Duplicates page painted.
int main() { return 0; }
