def pytest_addoption(parser):
    parser.addoption("--cardtool", default="cardtool", help="the cardtool program whose runner the module is compared with")
    parser.addoption("--cardunit-sim", default="cardunit-sim", help="the simulated unit on a pty of its own")
