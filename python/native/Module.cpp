// zelencrypt._native: the package's compiled half, over the C interface (zelencrypt.h).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <zelencrypt/zelencrypt.h>

namespace {

PyObject* Version(PyObject*, PyObject*) { return PyUnicode_FromString(zel_version()); }

PyMethodDef kMethods[] = {
    {"version", Version, METH_NOARGS, "The library's version, \"major.minor.patch\"."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "zelencrypt._native", nullptr, -1, kMethods,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__native() { return PyModule_Create(&kModule); }
