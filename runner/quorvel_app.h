#ifndef QUORVEL_APP_H
#define QUORVEL_APP_H

/* The one contract between the runner (quorvel_pos) and the application library (data/app). Plain C, so that
 * either side can be rebuilt on its own: the runner loads the library by its absolute path, looks up the one
 * exported function below and calls it once, on the user-interface thread, before the event loop starts.
 * Texts are UTF-8. Pointers handed over belong to the runner and stay valid for the whole run. */

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a field is added, removed or changes meaning. */
#define QUORVEL_APP_ABI 2

/* The name of the exported entry point. */
#define QUORVEL_APP_ENTRADA "quorvel_app_principal"

#if defined(_WIN32)
#define QUORVEL_APP_EXPORTA __declspec(dllexport)
#else
#define QUORVEL_APP_EXPORTA __attribute__((visibility("default")))
#endif

/* The answer of a chooser: the chosen path, or NULL when the user chose nothing. Called exactly once, on the
 * user-interface thread, after the chooser has closed. */
typedef void (*QuorvelAlElegir)(void* datos, const char* ruta);

/* One group of file types of the file chooser: its label ("Respaldos") and its extensions without the dot. */
typedef struct QuorvelGrupoTipos {
    const char* etiqueta;
    const char* const* extensiones;
    int cuantas;
} QuorvelGrupoTipos;

/* The platform services, filled by the runner in this order: file chooser (a file by type groups; a folder with
 * the text of its accept button), URL opener, share, program starter. None of them blocks: the choosers answer
 * later. */
typedef struct QuorvelPlataforma {
    void* contexto;
    void (*elegirArchivo)(void* contexto, const char* titulo, const char* carpetaInicial,
                          const QuorvelGrupoTipos* grupos, int cuantos, QuorvelAlElegir alElegir, void* datos);
    void (*elegirCarpeta)(void* contexto, const char* titulo, const char* carpetaInicial, const char* textoBoton,
                          QuorvelAlElegir alElegir, void* datos);
    /* Opens an http or https address in the default browser; 0 when it could not. */
    int (*abrirUrl)(void* contexto, const char* url);
    /* Hands a text, with an optional subject (NULL: none), to the system's share facility: a new e-mail. 0 when
     * it could not. */
    int (*compartir)(void* contexto, const char* texto, const char* asunto);
    /* Starts the program file with its `cuantos` arguments as a process of its own, without waiting for it: 1 when
     * it started, 0 when it could not, -1 when this system cannot run it (a Windows program elsewhere). */
    int (*iniciarPrograma)(void* contexto, const char* programa, const char* const* argumentos, int cuantos);
} QuorvelPlataforma;

/* What the runner hands to the application. */
typedef struct QuorvelArranque {
    int abi; /* QUORVEL_APP_ABI of the runner */
    /* The main window (a QWidget), hidden until the application has given it its content. */
    void* ventana;
    /* Makes `contenido` (a QWidget) the window's content: it fills the window and takes the focus, and the window
     * is shown. */
    void (*ponerContenido)(void* ventana, void* contenido);
    /* The command-line arguments without the program name. The application ignores them. */
    int cuantosArgumentos;
    const char* const* argumentos;
    const QuorvelPlataforma* plataforma;
} QuorvelArranque;

/* 0: the application runs (the runner enters its event loop); anything else: it cannot run and the runner ends
 * with exit code 1 without showing the window. */
typedef int (*QuorvelEntrada)(const QuorvelArranque* arranque);

#ifdef __cplusplus
}
#endif

#endif
