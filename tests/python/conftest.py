def pytest_addoption(parser):
    parser.addoption("--cardtool", default="cardtool", help="the cardtool program whose runner the module is compared with")
