{{first}}<ul>
{{each}}<li>{{name}} ({{city}})</li>
{{last}}</ul>
{{end}}