// The browser version: the web host under the one window.
#include "platform/web/web_host.h"
#include "shell/form1.h"

int main() {
    std::unique_ptr<sg::Host> host = sg::MakeWebHost();
    int status = 1;
    {
        sg::Form1 form(*host);
        status = form.Run();
    }
    sg::EndWebGame(status);
    return status;
}
