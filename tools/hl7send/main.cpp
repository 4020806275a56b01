#include <cstdio>
int main()
{
    std::puts("hl7send: not yet assembled");
    return 0;
}
