"""The package under test is the one on sys.path: the build tree's (PYTHONPATH=<build>/python,
as CTest sets it) or an installed one. The source folder python/ holds no compiled module,
so it is never put on the path here."""
