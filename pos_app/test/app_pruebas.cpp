// The test library pos_app_pruebas has no code of its own: it is the application's and the core's objects, whole.
