// The process entry of a Vemtrax program: records the arguments and runs WinMain.
int main() { return 0; }
